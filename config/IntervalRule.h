// The check interval of a profile, in minutes, as the configuration window and the
// wizard both keep it: a number above 30 stands, anything else becomes 30.
#pragma once

class QLineEdit;

namespace setupdesk {

// Puts "30" into the box unless it holds a number above 30 (within the 16-bit range);
// a text that stands is left untouched.
void vApplyIntervalRule(QLineEdit *box);

} // namespace setupdesk
