// The mail store's reading of header text: RFC 2047 encoded words in a subject or a
// display name. Encoded words are decoded wherever they stand, the blanks between two of
// them are dropped, and adjacent words of one charset are joined before their bytes are
// converted, so a character split across two words comes out whole.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace pw::mailstore {

// Header text, unfolded, with its encoded words decoded; text outside them is read as
// decodeText reads bytes without a charset.
QString decodeHeaderWords(QByteArrayView text);

} // namespace pw::mailstore
