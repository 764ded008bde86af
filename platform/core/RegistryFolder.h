// Where the registry lives. The hives and the lock files of the registry folder are
// placed by this one rule, so two programs on one registry always meet.
#pragma once

#include <QString>

namespace pw::reg {

// The folder that holds the hive files: $POSTWARDEN_REGISTRY, else
// $XDG_CONFIG_HOME/postwarden/registry, else ~/.config/postwarden/registry.
QString registryFolder();

} // namespace pw::reg
