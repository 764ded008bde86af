// The system's default date-and-time text: the locale's short date, a blank and its long
// time without a time-zone designator. One formatter and one parser for every program, so
// that what a checker writes into a store file the pop-up reads back and sorts.
//
// The year is always written with four digits, also where the locale's short date has
// two ("M/d/yy" becomes "M/d/yyyy"): a two-digit year read back lands in 19xx, and the
// text must survive the round trip. Values are local wall-clock times; the text holds no
// zone.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace pw {

// The date that stands for "no date": a value on it is written as its time alone.
QDate zeroDate();

// The date and time formats (QLocale patterns) of the text for a locale.
QString dateTextFormat(const QLocale &locale = QLocale::system());
QString timeTextFormat(const QLocale &locale = QLocale::system());

// The text of a date and time: the date alone at exactly midnight, the time alone on the
// zero date (or for an invalid value), else the date, a blank and the time.
QString dateTimeText(const QDate &date, const QTime &time, const QLocale &locale = QLocale::system());
QString dateTimeText(const QDateTime &value, const QLocale &locale = QLocale::system());

// Reads a text written by dateTimeText back: a date alone is midnight of that date, a time
// alone is that time on the zero date. An unreadable text gives an invalid value.
// The text names no zone, so the value is the wall-clock reading as written, carried in a
// QDateTime with the UTC time spec: it compares and sorts as written, also across the
// hour that daylight saving time skips or repeats, and date() and time() are the text's.
QDateTime dateTimeFromText(const QString &text, const QLocale &locale = QLocale::system());

} // namespace pw
