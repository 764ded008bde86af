// Reading a POP3 message header (the reply to "TOP n 0"): sender, subject, date,
// identifier and priority. Shared by the checker and the mailbox browser, which read
// headers the same way. Header text stays bytes as received; decoding comes later.
#pragma once

#include "platform/boxes/MessageBox.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <cstdint>

namespace modPOP3Header {

// A date and time without a zone, as the programs compute with it: kept in a UTC
// QDateTime so that adding offsets never meets a daylight-saving gap.
using LocalDateTime = QDateTime;

// The zero date-time: no date, time 00:00:00.
LocalDateTime zeroDateTime();
bool isZeroDate(const LocalDateTime &d);

// One listed message.
struct MailRecord {
    LocalDateTime dDate;
    QByteArray strFrom;
    QByteArray strSubject;
    std::int32_t lSize = 0;
    QByteArray strHeader;
};

// Cuts a reply at every CR LF; each non-empty piece is a line. Text after the last
// CR LF is dropped.
QList<QByteArray> iParseServerString(const QByteArray &strServerDATA);

// The style of the time-zone failure box: the checker's is system-modal, the
// browser's an ordinary box.
inline constexpr int kTimeZoneBoxStyle = pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly;

// The header of a TOP reply: the text after its status line.
QByteArrayView headerOfReply(QByteArrayView reply);

// Fills dDate, strFrom and strSubject of the record from its header (strHeader, the TOP
// reply). A field counts only where its name begins a header line, in any letter case;
// of several lines of one field the last wins.
// bShowBoxes: whether the time-zone failure box may be shown, and in which style.
void ParseMailHeader(MailRecord &message, bool bShowBoxes, int iBoxStyle = kTimeZoneBoxStyle);

// The From text of a header (without a status line) as ParseMailHeader takes it.
QByteArray strHeaderFrom(QByteArrayView header);

// A header text as received (From, Subject) decoded as text, the default charset being
// the language file's.
QString strDecode(const QByteArray &text);

// The sender's address that the black lists are tested with: taken out of the From text
// as received, then decoded.
QString strBlackListAddress(const QByteArray &strFrom);

LocalDateTime strSTR2DATE(const QByteArray &text, bool bShowBoxes, int iBoxStyle = kTimeZoneBoxStyle);
QByteArray strEDATE2UDATE(const QByteArray &text);

// The local offset from UTC in minutes (east positive). Shows "Time Zone Error" when
// the system cannot tell standard from daylight time, unless boxes are off.
int GetTimeZone(bool bShowBoxes, int iBoxStyle = kTimeZoneBoxStyle);

// The identifier of a TOP reply's message: from the first field named Message-ID or
// Resent-Message-ID, without its angle brackets. A message without one (or with an empty
// one) gets strHeaderDigest, the same in every session.
QByteArray strGetMessageID(const QByteArray &reply);
// ">" and a hash of the header's lines (the status line left out). No Message-ID field
// gives a ">" in its identifier.
QByteArray strHeaderDigest(QByteArrayView reply);
int iGetXPriority(const QByteArray &reply);

} // namespace modPOP3Header
