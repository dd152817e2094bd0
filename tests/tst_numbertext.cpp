// The number text rules: reading by the coercion and leading-number rules, writing, rounding
// and the currency form, and that every text written reads back.
#include "core/NumberText.h"

#include <QtTest>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

using namespace NumberText;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// With size -1 QByteArray measures the text up to its first NUL. A text with a NUL inside must
// give its size.
QByteArray bytes(const char* text, int size = -1) { return QByteArray(text, size); }

// The value rounded to `digits` significant digits, as the writers round it.
double rounded(double value, int digits)
{
    char buffer[64];
    // The precision counts the digits after the point, and one digit stands before it, hence
    // digits - 1. For 1/3 and 3 digits the buffer holds 3.33e-01.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::scientific, digits - 1).ptr;
    double result = 0;
    // If rounding has carried the text past the largest double, from_chars() leaves result at 0.
    // writtenTextsReadBack() therefore keeps such values out of its comparison.
    std::from_chars(buffer, end, result);
    return result;
}
} // namespace

// Runs the number text functions over tables, one _data() function for each case that has rows.
// Two readers are set against each other: toNumber() takes the whole text or refuses it,
// leadingNumber() takes what it can from the start and falls back to 0. The writers are checked
// for their exact text, then writtenTextsReadBack() ties both sides together over random values.
// The Decimal cases cover the form that keeps more digits than a double. No data is shared between
// cases, so their order does not matter.
class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void coercion_data();
    void coercion();
    void leading_data();
    void leading();
    void writing_data();
    void writing();
    void shortWriting_data();
    void shortWriting();
    void writtenTextsReadBack();
    void integers_data();
    void integers();
    void floorAndLongText();
    void currency_data();
    void currency();
    void readDecimal_data();
    void readDecimal();
    void decimalWritten_data();
    void decimalWritten();
    void negativeZeroWrittenWithoutSign_data();
    void negativeZeroWrittenWithoutSign();
    void foldWidth_data();
    void foldWidth();
    void groupPlain_data();
    void groupPlain();
};

void TestNumberText::coercion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    // The 0.0 only fills the column: coercion() compares the value just for rows that are numbers.
    auto no = [](const char* name, QByteArray text) { QTest::newRow(name) << text << false << 0.0; };
    auto yes = [](const char* name, QByteArray text, double v) { QTest::newRow(name) << text << true << v; };

    no("empty", "");
    no("blanks only", "  \t ");
    no("lone point", ".");
    no("lone yen", "\u00A5");
    no("sign only", "-");
    yes("whole", "12", 12);
    yes("fraction", "1.5", 1.5);
    yes("exponent form", "1E+16", 1e16);
    yes("currency form", "\u00A5" "1,050", 1050);
    yes("negative currency form", "-\u00A5" "50", -50);
    yes("yen before sign", "\u00A5-50", -50);
    yes("full-width yen", "\uFFE5" "1,000", 1000);
    // A backslash is accepted in the place of the yen sign, so a text "\0" reads as zero.
    yes("backslash yen default", "\\0", 0);
    yes("trailing point", "5.", 5);
    yes("leading point", ".5", 0.5);
    yes("blanks around", " \t12 ", 12);
    yes("plus sign", "+7", 7);
    yes("grouped with fraction", "1,000.25", 1000.25);
    // Commas need a digit on both sides but need not stand at every third place: "10,00" is 1000.
    yes("uneven groups", "10,00", 1000);
    yes("lower-case e", "2e3", 2000);
    yes("D exponent", "1D-2", 0.01);
    yes("lower-case d", "3d2", 300);
    yes("negative zero", "-0", 0);
    // The two ends of the range differ: a value too small is still a number, zero, while one too
    // large is refused.
    yes("underflow reads as zero", "1E-400", 0);
    yes("largest double", "1.7976931348623157E+308", DBL_MAX);
    // The exponent does not fit 32 bits, yet a zero mantissa makes the value zero whatever the
    // exponent.
    yes("huge exponent of zero", "0E+999999999999", 0);
    no("overflow", "1E+400");
    // This is DBL_MAX rounded to 15 digits, which lies above DBL_MAX. It is why the writer has to
    // cut that value instead of rounding it.
    no("overflow by rounding", "1.79769313486232E+308");
    no("group first", ",100");
    no("group last", "100,");
    no("double group", "1,,000");
    no("group in fraction", "1.000,5");
    no("two points", "1.2.3");
    no("letters after", "12abc");
    no("inner blank", "1 2");
    no("exponent without digits", "1E");
    no("exponent sign only", "1E+");
    no("two signs", "--5");
    no("yen after number", "50\u00A5");
    // The literal is split because "\02" would be read as a single octal escape.
    no("NUL inside", bytes("1\0" "2", 3));
    no("invalid UTF-8", "\xff\xfe");
    // Split again, as a \x escape takes all hex digits that follow and would swallow the 5.
    no("truncated yen sign", "\xc2" "5");
    no("full-width digits", "\uFF11\uFF12");
    no("blank after sign", "- 5");
}

void TestNumberText::coercion()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    // Built with its size, so the text with a NUL inside reaches the reader whole. Measured as a C
    // string it would be "1" and pass.
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    QCOMPARE(isNumber(view), number);
    const auto read = toNumber(view);
    QCOMPARE(read.has_value(), number);
    if (number)
        QCOMPARE(*read, value);
}

void TestNumberText::leading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("letters end it") << bytes("12abc") << 12.0;
    QTest::newRow("grouping ends it") << bytes("1,000") << 1.0;
    QTest::newRow("empty") << bytes("") << 0.0;
    // Blanks are dropped before reading, even between digits, so " 1 2" is 12 here while the
    // coercion rule refuses "1 2".
    QTest::newRow("blanks removed") << bytes(" 1 2") << 12.0;
    QTest::newRow("tabs and line breaks removed") << bytes("1\t2\n3\r") << 123.0;
    QTest::newRow("signed exponent") << bytes("-3.5e2x") << -350.0;
    QTest::newRow("D exponent") << bytes("2D1") << 20.0;
    // An exponent without digits is left out and the number before it stands, where the coercion
    // rule refuses the text.
    QTest::newRow("incomplete exponent") << bytes("7e") << 7.0;
    QTest::newRow("exponent sign only") << bytes("7E+") << 7.0;
    QTest::newRow("leading point") << bytes(".5") << 0.5;
    QTest::newRow("second point ends it") << bytes("1.2.3") << 1.2;
    QTest::newRow("lone point") << bytes(".") << 0.0;
    QTest::newRow("sign only") << bytes("-") << 0.0;
    QTest::newRow("currency form") << bytes("\u00A5" "5") << 0.0;
    // Overflow gives infinity here, as this reader has no way to refuse. Callers that go on
    // computing must expect it.
    QTest::newRow("overflow") << bytes("1E+400") << kInf;
    QTest::newRow("negative overflow") << bytes("-1E+400") << -kInf;
    QTest::newRow("underflow") << bytes("1E-400") << 0.0;
}

void TestNumberText::leading()
{
    QFETCH(QByteArray, text);
    QFETCH(double, value);
    QCOMPARE(leadingNumber(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))),
             value);
}

void TestNumberText::writing_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The double is 0.30000000000000004. Writing 15 significant digits rounds the excess away.
    QTest::newRow("sum of tenths") << 0.1 + 0.2 << "0.3";
    QTest::newRow("whole") << 105.0 << "105";
    QTest::newRow("negative whole") << -5.0 << "-5";
    QTest::newRow("negative fraction") << -0.5 << "-0.5";
    QTest::newRow("third") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("quotient") << 100 / 1.05 << "95.2380952380952";
    QTest::newRow("15 digits") << 999999999999999.0 << "999999999999999";
    // Needs 16 digits. Rounding to 15 carries through all the nines to 1 followed by 15 zeros,
    // which is one digit too many for the positional form, so it changes to an exponent.
    QTest::newRow("rounds up to 1E+15") << 999999999999999.5 << "1E+15";
    QTest::newRow("exponent form") << 1e16 << "1E+16";
    QTest::newRow("exponent with mantissa") << 1234567890123456.0 << "1.23456789012346E+15";
    QTest::newRow("three exponent digits") << 1e100 << "1E+100";
    QTest::newRow("negative zero") << -0.0 << "0";
    // Small values stay positional down to this one. 1.5e-16 in the next row already takes an
    // exponent.
    QTest::newRow("smallest positional") << 1e-15 << "0.000000000000001";
    QTest::newRow("tiny in exponent form") << 1.5e-16 << "1.5E-16";
    // Rounding would end in ...232E+308, which no double can hold and toNumber() refuses. The last
    // digit is cut to 1 so that the text reads back.
    QTest::newRow("largest double cut, not rounded past it") << DBL_MAX << "1.79769313486231E+308";
    QTest::newRow("negative largest") << -DBL_MAX << "-1.79769313486231E+308";
    QTest::newRow("smallest subnormal") << 5e-324 << "4.94065645841247E-324";
    // Values that are not finite have no number text and are written as 0.
    QTest::newRow("infinity does not crash") << kInf << "0";
    QTest::newRow("NaN does not crash") << kNaN << "0";
}

void TestNumberText::writing()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(numberToText(value)), text);
}

void TestNumberText::shortWriting_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("one tenth") << 1.0f / 10 << "0.1";
    QTest::newRow("123 tenths") << 123.0f / 10 << "12.3";
    QTest::newRow("5000 tenths") << 5000.0f / 10 << "500";
    QTest::newRow("twips") << 3210.0f << "3210";
    QTest::newRow("negative twips") << -150.0f << "-150";
    QTest::newRow("7 digits") << 9999999.0f << "9999999";
    // A float gets 7 significant digits, and 8 digits before the point are too many, so it is
    // rounded to 1.234568 with an exponent of at least two digits.
    QTest::newRow("exponent form") << 12345678.0f << "1.234568E+07";
    // Rounding to 7 digits goes down here, so unlike DBL_MAX the text stays within range by
    // itself.
    QTest::newRow("largest single") << FLT_MAX << "3.402823E+38";
    QTest::newRow("negative zero") << -0.0f << "0";
}

void TestNumberText::shortWriting()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(shortToText(value)), text);
}

void TestNumberText::writtenTextsReadBack()
{
    // Random bit patterns cover every magnitude; each text written must read back by the
    // coercion rule to the value rounded to its digits, and format to a currency text that
    // formats to itself.
    std::mt19937_64 random(20261220);
    // The generator has a fixed seed, so each run goes through the same patterns and a failure can
    // be repeated.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Patterns with all exponent bits set are infinities or NaNs. They are written as 0 and
        // cannot read back to themselves.
        if (!std::isfinite(value))
            continue;
        const std::string text = numberToText(value);
        const auto back = toNumber(text);
        QVERIFY2(back.has_value(), text.c_str());
        // Above this bound the writer cuts where rounded() rounds, so the two would differ. Such
        // values must still read back, which the line before has checked.
        if (std::fabs(value) < 1.7976931348623e308)
            QCOMPARE(*back, rounded(value, 15) + 0.0);

        const float single = static_cast<float>(value);
        // A double beyond the float range becomes infinite and is skipped. One too small becomes
        // zero, perhaps with a minus sign, and is still checked.
        if (std::isfinite(single)) {
            const auto shortBack = toNumber(shortToText(single));
            QVERIFY(shortBack.has_value());
            QCOMPARE(static_cast<float>(*shortBack), static_cast<float>(rounded(single, 7)) + 0.0f);
        }

        const auto currency = formatCurrency(text);
        QVERIFY2(currency.has_value(), text.c_str());
        // The word "failed" makes a refusal show up as a plain mismatch, without reading an empty
        // optional.
        QCOMPARE(formatCurrency(*currency).value_or("failed"), *currency);
    }
}

void TestNumberText::integers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("small"); // -1000000: does not convert
    QTest::addColumn<qint64>("longValue");
    // Both marks lie outside the range they stand for, 16 bits here and 32 bits below, so no
    // converted value can be mistaken for them.
    constexpr int no = -1000000;
    constexpr qint64 noLong = -100000000000;
    QTest::newRow("half to even, down") << bytes("2.5") << 2 << qint64(2);
    QTest::newRow("half to even, up") << bytes("3.5") << 4 << qint64(4);
    QTest::newRow("negative half") << bytes("-2.5") << -2 << qint64(-2);
    QTest::newRow("nearest") << bytes("12.7") << 13 << qint64(13);
    QTest::newRow("currency form") << bytes("\u00A5" "1,234") << 1234 << qint64(1234);
    QTest::newRow("small range top") << bytes("32767") << 32767 << qint64(32767);
    // The range is checked after rounding: 32767.5 goes to the even 32768, one past the top. In
    // the next row -32768.5 goes to the even -32768 and just fits.
    QTest::newRow("rounds past small range") << bytes("32767.5") << no << qint64(32768);
    QTest::newRow("rounds into small range") << bytes("-32768.5") << -32768 << qint64(-32768);
    QTest::newRow("outside small range") << bytes("40000") << no << qint64(40000);
    QTest::newRow("long range top") << bytes("2147483647") << no << qint64(2147483647);
    QTest::newRow("outside long range") << bytes("2147483648") << no << noLong;
    QTest::newRow("long range bottom") << bytes("-2147483648") << no << qint64(-2147483648LL);
    QTest::newRow("huge") << bytes("1E+300") << no << noLong;
    QTest::newRow("not a number") << bytes("abc") << no << noLong;
    QTest::newRow("empty") << bytes("") << no << noLong;
}

void TestNumberText::integers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, small);
    QFETCH(qint64, longValue);
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    const auto s = toSmallInt(view);
    // The marks are repeated as plain numbers here and must stay equal to no and noLong in
    // integers_data().
    QCOMPARE(s ? int(*s) : -1000000, small);
    const auto l = toLongInt(view);
    QCOMPARE(l ? qint64(*l) : qint64(-100000000000), longValue);
    // The overload for a double has to accept and refuse the same values as the one for a text.
    if (const auto number = toNumber(view))
        QCOMPARE(toSmallInt(*number).has_value(), s.has_value());
    // Neither has an integer value, and converting them to an integer type would be undefined
    // behaviour, so they must be caught first.
    QVERIFY(!toSmallInt(kNaN) && !toSmallInt(kInf));
}

void TestNumberText::floorAndLongText()
{
    QCOMPARE(floorOf(104.5), 104.0);
    // The floor goes towards minus infinity: -104.5 becomes -105, where cutting off the fraction
    // would give -104.
    QCOMPARE(floorOf(-104.5), -105.0);
    QCOMPARE(floorOf(105.0), 105.0);
    QCOMPARE(floorOf(-0.5), -1.0);
    // Written as a difference because 2147483648 does not fit an int, so the direct literal would
    // have a wider type. This lowest value has no positive counterpart in 32 bits, so a writer
    // cannot simply negate it.
    QCOMPARE(longToText(-2147483647 - 1), std::string("-2147483648"));
    QCOMPARE(longToText(42), std::string("42"));
}

void TestNumberText::currency_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("currency"); // empty: fails
    QTest::newRow("grouped") << bytes("1050") << "\u00A5" "1,050";
    QTest::newRow("small") << bytes("50") << "\u00A5" "50";
    QTest::newRow("zero") << bytes("0") << "\u00A5" "0";
    QTest::newRow("negative") << bytes("-50") << "-\u00A5" "50";
    // Currency rounds halves away from zero, so 2.5 becomes 3, while the integer conversions above
    // round the same text to 2.
    QTest::newRow("half away from zero") << bytes("2.5") << "\u00A5" "3";
    QTest::newRow("negative half away from zero") << bytes("-0.5") << "-\u00A5" "1";
    // The sign is decided after rounding: -0.4 becomes 0 and loses it, -0.5 becomes -1 and keeps
    // it.
    QTest::newRow("negative rounding to zero") << bytes("-0.4") << "\u00A5" "0";
    QTest::newRow("stored default") << bytes("\\0") << "\u00A5" "0";
    QTest::newRow("own output") << bytes("-\u00A5" "1,050") << "-\u00A5" "1,050";
    QTest::newRow("1E+24 grouped whole")
        << bytes("1E+24") << "\u00A5" "1,000,000,000,000,000,000,000,000";
    // The value is first brought to 15 digits, 1.23456789012346E+15, and the places after them are
    // filled with zeros.
    QTest::newRow("16th digit as the 15-digit value gives it")
        << bytes("1234567890123456") << "\u00A5" "1,234,567,890,123,460";
    QTest::newRow("rounds to 1E+15") << bytes("999999999999999.5") << "\u00A5" "1,000,000,000,000,000";
    // The 15th digit is the tens place, and 585.25 lies above the middle between 580 and 590.
    // Rounding to 585 first would make an exact tie, which could fall to 580.
    QTest::newRow("above 1E+15 with a fraction, rounded once")
        << bytes("1000000000000585.25") << "\u00A5" "1,000,000,000,000,590";
    // The 15 leading digits and 98 groups of three zeros make the 309 digits of this value.
    QTest::newRow("largest double")
        << bytes("1.7976931348623157E+308")
        << QString("\u00A5" "179,769,313,486,231") + QString(",000").repeated(98);
    QTest::newRow("not a number") << bytes("12abc") << "";
}

void TestNumberText::currency()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, currency);
    const auto result = formatCurrency(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QCOMPARE(QString::fromStdString(result.value_or("")), currency);
    if (result) {
        // The currency form must be stable: formatted again it gives itself, and it can be read as
        // a number.
        QCOMPARE(formatCurrency(*result).value_or("failed"), *result);
        QVERIFY(isNumber(*result));
    }
}

void TestNumberText::readDecimal_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("exponent");
    // Trailing zeros move into the exponent: 1080 is 108 times 10 to the power 1.
    QTest::newRow("whole") << bytes("1080") << true << false << "108" << 1;
    QTest::newRow("tenth") << bytes("0.1") << true << false << "1" << -1;
    QTest::newRow("rate") << bytes("12.34") << true << false << "1234" << -2;
    QTest::newRow("negative") << bytes("-1.5") << true << true << "15" << -1;
    // Zero has one form, digits "0" and exponent 0, however many decimals were typed.
    QTest::newRow("zero") << bytes("0.000") << true << false << "0" << 0;
    QTest::newRow("exponent") << bytes("1.5E+300") << true << false << "15" << 299;
    QTest::newRow("currency form") << bytes("-\u00A5" "1,234,000") << true << true << "1234" << 3;
    QTest::newRow("sixteen digits kept")
        << bytes("1234567890123457") << true << false << "1234567890123457" << 0;
    // The digits are kept as text and not passed through a double, which would lose those after
    // about the 17th.
    QTest::newRow("forty digits kept") << bytes("1234567890123456789012345678901234567891.5") << true
                                       << false << "12345678901234567890123456789012345678915" << -1;
    QTest::newRow("too small for a double reads as zero") << bytes("1E-400") << true << false << "0" << 0;
    // Although the digits are text, the double range still sets the limits: 1E+400 is refused and
    // 1E-400 reads as zero, as with toNumber().
    QTest::newRow("beyond the double range") << bytes("1E+400") << false << false << "" << 0;
    QTest::newRow("not a number") << bytes("12abc") << false << false << "" << 0;
    QTest::newRow("negative zero") << bytes("-0.00") << true << false << "0" << 0;
    // The limit is the size of the value and not the length of the text: 300 nines are below
    // 1E+308, while the 400 nines further down are not.
    QTest::newRow("300 digits without an exponent")
        << QByteArray(300, '9') << true << false << QString(300, QLatin1Char('9')) << 0;
    QTest::newRow("400 digits: beyond the double range") << QByteArray(400, '9') << false << false << "" << 0;
    // The 1 stands at the 300th decimal, after 299 zeros, which gives the exponent -300.
    QTest::newRow("300 decimals") << QByteArray("0.") + QByteArray(299, '0') + "1" << true << false << "1" << -300;
    QTest::newRow("400 decimals: too small, zero")
        << QByteArray("0.") + QByteArray(399, '0') + "1" << true << false << "0" << 0;
}

void TestNumberText::foldWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("digits") << "０１２３４５６７８９" << "0123456789";
    QTest::newRow("currency form") << "－￥１，２３４．５" << "-\u00A5" "1,234.5";
    QTest::newRow("plus and the minus sign") << "＋１ \u2212２" << "+1 -2";
    QTest::newRow("ideographic space") << "\u3000１\u3000" << " 1 ";
    // Only characters that can be part of a number are folded. Full-width letters and the percent
    // sign stay, even the ｅ that could begin an exponent.
    QTest::newRow("others kept") << "Ａ１％ｅ＋２ 品名¥、。" << "Ａ1％ｅ+2 品名¥、。";
    // These stand directly before and after the full-width digits and the full-width yen sign, so
    // a range check that is off by one shows here.
    QTest::newRow("neighbours of the folded range kept") << "\uFF0F\uFF1A\uFFE4\uFFE6" << "\uFF0F\uFF1A\uFFE4\uFFE6";
}

void TestNumberText::foldWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(QString::fromStdString(NumberText::foldWidth(text.toStdString())), folded);
    // A sequence cut off by the end of the text stays as it is.
    QCOMPARE(NumberText::foldWidth(text.toStdString() + "\xEF\xBC"), folded.toStdString() + "\xEF\xBC");
}

void TestNumberText::groupPlain_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("grouped"); // "-" for none: printed as typed
    QTest::newRow("four digits") << "1280" << "1,280";
    // Three digits need no comma, but the text is still accepted and returned, which differs from
    // the rows marked "-".
    QTest::newRow("three digits") << "980" << "980";
    QTest::newRow("seven digits, a fraction") << "1234567.125" << "1,234,567.125";
    QTest::newRow("negative") << "-1000" << "-1,000";
    QTest::newRow("blanks around") << " \t1000 " << "1,000";
    // The grouping works on the text, so all 30 digits survive, which a double could not hold.
    QTest::newRow("30 digits") << "123456789012345678901234567890" << "123,456,789,012,345,678,901,234,567,890";
    // A leading zero before further digits marks something other than a plain amount, such as a
    // code, and is left alone. The single zero of "0.5" below is allowed.
    QTest::newRow("leading zeros") << "0012" << "-";
    QTest::newRow("zero point five") << "0.5" << "0.5";
    QTest::newRow("already grouped") << "1,280" << "-";
    QTest::newRow("yen sign") << "¥1280" << "-";
    QTest::newRow("exponent") << "1.2E3" << "-";
    QTest::newRow("full-width digits") << "１２８０" << "-";
    QTest::newRow("words") << "時価" << "-";
    QTest::newRow("a point without digits") << "12." << "-";
    QTest::newRow("plus sign") << "+1280" << "-";
    QTest::newRow("empty") << "" << "-";
}

void TestNumberText::groupPlain()
{
    QFETCH(QString, typed);
    QFETCH(QString, grouped);
    const std::optional<std::string> out = NumberText::groupPlain(typed.toStdString());
    QCOMPARE(out ? QString::fromStdString(*out) : QStringLiteral("-"), grouped);
}

void TestNumberText::readDecimal()
{
    QFETCH(QByteArray, text);
    const auto d = NumberText::readDecimal(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QTEST(d.has_value(), "number");
    // Rows that are no number have nothing to compare beyond the refusal, and reading d would not
    // be allowed.
    if (!d)
        return;
    QTEST(d->negative, "negative");
    QTEST(QString::fromStdString(d->digits), "digits");
    QTEST(d->exponent, "exponent");
}

void TestNumberText::decimalWritten_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QByteArray>("same"); // another text of the same value
    QTest::newRow("whole") << bytes("1,200") << "\u00A5" "1,200" << "1200" << bytes("1200.00");
    QTest::newRow("negative") << bytes("-50") << "-\u00A5" "50" << "-50" << bytes("-5E1");
    QTest::newRow("zero has no sign") << bytes("-0.00") << "\u00A5" "0" << "0" << bytes("0");
    // The currency form rounds to whole yen while the plain form keeps each digit: 12.49 gives 12
    // and 12.49.
    QTest::newRow("a fraction under one half") << bytes("12.49") << "\u00A5" "12" << "12.49" << bytes("1249E-2");
    QTest::newRow("one half rounds away from zero") << bytes("-12.5") << "-\u00A5" "13" << "-12.5" << bytes("-12.50");
    // The carry runs through all the nines and makes the number one digit longer, so the comma has
    // to be placed after rounding.
    QTest::newRow("carried through the nines") << bytes("999.5") << "\u00A5" "1,000" << "999.5" << bytes("9.995E2");
    QTest::newRow("below one") << bytes("0.005") << "\u00A5" "0" << "0.005" << bytes("5E-3");
    QTest::newRow("a half below one, negative") << bytes("-0.5") << "-\u00A5" "1" << "-0.5" << bytes("-.5");
}

// A decimal as the bill's files and windows write it, and its value compared whatever its form.
void TestNumberText::decimalWritten()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, same);
    const auto d = NumberText::readDecimal(text.toStdString());
    QVERIFY(d);
    QTEST(QString::fromStdString(d->currency()), "currency");
    QTEST(QString::fromStdString(d->plain()), "plain");
    // Read back from its plain digits, the same value.
    QVERIFY(*NumberText::readDecimal(d->plain()) == *d);
    // The two texts may differ in commas, decimals or exponent, as 1,200 and 1200.00 do, but must
    // compare equal.
    QVERIFY(*NumberText::readDecimal(same.toStdString()) == *d);
    // A whole amount as the bill keeps it: all its digits, exponent 0.
    if (d->exponent >= 0) {
        // For 1,200 the reader gives digits "12" and exponent 2, and this builds "1200" with
        // exponent 0. The minus is cut off because the sign has its own field. Equality and
        // currency() must accept both forms.
        NumberText::Decimal whole{d->negative, d->plain().substr(d->negative ? 1 : 0), 0};
        QVERIFY(whole == *d);
        QCOMPARE(whole.currency(), d->currency());
    }
    NumberText::Decimal other = *d;
    // One more digit at the same exponent changes the value, 12 to 121 for example, so an equality
    // that always answers yes would fail here.
    other.digits += "1";
    QVERIFY(!(other == *d));
}

// A decimal whose sign is set while its digits are all zero, or round to zero in currency form
// (a computation's result, a sign kept from the text): written without the sign, in every form.
void TestNumberText::negativeZeroWrittenWithoutSign_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("plain");
    QTest::newRow("zero") << "0" << 0 << "\u00A5" "0" << "0";
    QTest::newRow("zero with trailing zeros") << "0" << 3 << "\u00A5" "0" << "0";
    // The plain form keeps the decimals given by the exponent, so this zero is written "0.00",
    // still without a sign.
    QTest::newRow("zero with decimals") << "0" << -2 << "\u00A5" "0" << "0.00";
    // This is -0.4. Only the currency form rounds it to zero and drops the sign; the plain form
    // shows a digit other than zero and keeps it.
    QTest::newRow("a fraction rounding to zero") << "4" << -1 << "\u00A5" "0" << "-0.4";
    QTest::newRow("just under one half") << "4999" << -4 << "\u00A5" "0" << "-0.4999";
    QTest::newRow("one half keeps the sign") << "5" << -1 << "-\u00A5" "1" << "-0.5";
}

void TestNumberText::negativeZeroWrittenWithoutSign()
{
    QFETCH(QString, digits);
    QFETCH(int, exponent);
    // Built field by field, because readDecimal() clears the sign of a zero and could not supply
    // these values.
    const NumberText::Decimal d{true, digits.toStdString(), exponent};
    QTEST(QString::fromStdString(d.currency()), "currency");
    QTEST(QString::fromStdString(d.plain()), "plain");
    // The writer for doubles and the currency formatter for texts follow the same rule, so a zero
    // never shows a minus sign by either way.
    QCOMPARE(QString::fromStdString(NumberText::numberToText(-0.0)), QStringLiteral("0"));
    QCOMPARE(QString::fromStdString(*NumberText::formatCurrency("-0.4")), QStringLiteral("\u00A5" "0"));
}

// Runs without an application object: these cases work on texts and numbers and need no window or
// event loop.
QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
