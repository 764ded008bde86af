// A QLocale date or time pattern read once into its pieces, so that writing many values
// with it skips QLocale's general formatter. Only the common fields are taken (numbers,
// short month names, the AM/PM text) and only for locales writing ASCII digits; for any
// other pattern compile() gives nothing and the caller keeps using QLocale.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

namespace pw {

class DateTimePattern {
public:
    // A date pattern takes date fields only, a time pattern time fields only.
    enum class Kind { Date, Time };
    static std::optional<DateTimePattern> compile(const QString &pattern, const QLocale &locale, Kind kind);

    // The same text as QLocale::toString(date or time, pattern), for years 1 to 9999.
    QString format(const QDate &date, const QTime &time) const;

private:
    enum class Field { Literal, Day, Month, MonthShort, Year, Hour24, Hour12, Minute, Second, AmPm };
    struct Piece {
        Field field = Field::Literal;
        int width = 1; // digits at least (numbers); 1 for lower case (AM/PM)
        QString text; // the literal
    };
    std::vector<Piece> m_pieces;
    QString m_monthShort[12];
    QString m_am[2], m_pm[2]; // upper and lower case
};

} // namespace pw
