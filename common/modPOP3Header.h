// Reading a POP3 message header (the reply to "TOP n 0"): sender, subject, date,
// identifier and priority. Shared by the checker and the mailbox browser, which read
// headers the same way. Header text stays bytes as received; decoding comes later.
#pragma once

#include "platform/boxes/MessageBox.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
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

// Fills dDate, strFrom and strSubject of the record from the reply's lines.
// bShowBoxes: whether the time-zone failure box may be shown, and in which style.
void ParseMailHeader(
    MailRecord &message, const QList<QByteArray> &astrReplyLines, bool bShowBoxes, int iBoxStyle = kTimeZoneBoxStyle);

LocalDateTime strSTR2DATE(const QByteArray &text, bool bShowBoxes, int iBoxStyle = kTimeZoneBoxStyle);
QByteArray strEDATE2UDATE(const QByteArray &text);

// The local offset from UTC in minutes (east positive). Shows "Time Zone Error" when
// the system cannot tell standard from daylight time, unless boxes are off.
int GetTimeZone(bool bShowBoxes, int iBoxStyle = kTimeZoneBoxStyle);

QByteArray strGetMessageID(const QByteArray &header);
int iGetXPriority(const QByteArray &header);

} // namespace modPOP3Header
