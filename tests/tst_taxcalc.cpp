// The calculate command without a window: the four cases, the exact results where binary
// floating point goes wrong, the refusals, and its own output fed back in.
#include "core/TaxCalc.h"

#include <QtTest>

#include <random>

using TaxCalc::Direction;
using TaxCalc::Outcome;
using TaxCalc::Rounding;

// Feeds prices and rates as text to TaxCalc::calculate and compares the outcome and the three
// shown amounts with expected values. A table slot fills named columns that its partner slot reads
// back, one run per row. The rows expect exact decimal results rounded to whole yen, and three
// empty texts when the calculation is refused. Two more checks need no listed answers: random long
// prices whose fields must add up, and a shown price that must give the same fields when fed back
// in. The enums are registered because the columns carry them through QVariant.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(Rounding)
Q_DECLARE_METATYPE(Outcome)

namespace {
const QString Y = QStringLiteral("\u00A5");
constexpr auto Up = Direction::Zeinuki;     // pre-tax to tax-included
constexpr auto Down = Direction::Zeikomi;   // tax-included to pre-tax
constexpr auto Half = Rounding::Shishagonyu;
constexpr auto Cut = Rounding::Kirisute;
constexpr auto Ceil = Rounding::Kiriage;

// Both strings go over as UTF-8, so the yen sign of a currency-form price reaches the calculation
// as two bytes, not as one character.
TaxCalc::Result run(const QString& price, const QString& rate, Direction d, Rounding r)
{
    return TaxCalc::calculate(price.toStdString(), rate.toStdString(), d, r);
}
} // namespace

class TestTaxCalc : public QObject {
    Q_OBJECT
private slots:
    void calculate_data();
    void calculate();
    void refusals_data();
    void refusals();
    void longPricesAddUp();
    void ownOutputGivesTheSameFields_data();
    void ownOutputGivesTheSameFields();
};

// The expected amounts follow from price * (100 + rate) / 100 going up and price * 100 / (100 +
// rate) going down, rounded to whole yen. The tax is the difference between that rounded amount
// and the price, so it changes with the rounding too.
void TestTaxCalc::calculate_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Rounding>("rounding");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");

    QTest::newRow("1000 at 5% up, half up") << "1000" << "5" << Up << Half << Y + "1,000" << Y + "1,050" << Y + "50";
    // 10 * 105 / 100 is 10.5. The tie goes up to 11 here and the next row cuts the same amount to
    // 10, so the tax is 1 or 0.
    QTest::newRow("10 at 5% up, half up") << "10" << "5" << Up << Half << Y + "10" << Y + "11" << Y + "1";
    QTest::newRow("10 at 5% up, truncated") << "10" << "5" << Up << Cut << Y + "10" << Y + "10" << Y + "0";
    QTest::newRow("100 at 5% down, half up") << "100" << "5" << Down << Half << Y + "100" << Y + "95" << Y + "5";
    QTest::newRow("100 at 5% down, truncated") << "100" << "5" << Down << Cut << Y + "100" << Y + "95" << Y + "5";
    QTest::newRow("1050 at 5% down, truncated") << "1050" << "5" << Down << Cut << Y + "1,050" << Y + "1,000" << Y + "50";
    QTest::newRow("1050 at 5% down, half up") << "1050" << "5" << Down << Half << Y + "1,050" << Y + "1,000" << Y + "50";
    QTest::newRow("108 at 8% up, rounded up") << "108" << "8" << Up << Ceil << Y + "108" << Y + "117" << Y + "9";
    // 95.238... goes up to 96, so the tax is 100 - 96 = 4. Rounding the tax of 4.76... up by
    // itself would give 5.
    QTest::newRow("100 at 5% down, rounded up") << "100" << "5" << Down << Ceil << Y + "100" << Y + "96" << Y + "4";
    // A tie goes towards plus infinity, not away from zero: -10.5 becomes -10. The tax is then 0
    // and carries no minus sign.
    QTest::newRow("negative price, half up") << "-10" << "5" << Up << Half << "-" + Y + "10" << "-" + Y + "10" << Y + "0";
    // Half up where the fraction is at least one half: truncation would give 925 and 961.
    QTest::newRow("1000 at 8% down, half up, fraction above a half")
        << "1000" << "8" << Down << Half << Y + "1,000" << Y + "926" << Y + "74";
    QTest::newRow("1010 at 5% down, half up, fraction above a half")
        << "1010" << "5" << Down << Half << Y + "1,010" << Y + "962" << Y + "48";
    // Truncation is the floor: below zero it goes away from zero, -5.25 to -6.
    QTest::newRow("negative price, truncated up")
        << "-5" << "5" << Up << Cut << "-" + Y + "5" << "-" + Y + "6" << "-" + Y + "1";
    QTest::newRow("negative price, truncated down") // -95.238... to -96
        << "-100" << "5" << Down << Cut << "-" + Y + "100" << "-" + Y + "96" << "-" + Y + "4";
    QTest::newRow("rate 0") << "1234" << "0" << Down << Cut << Y + "1,234" << Y + "1,234" << Y + "0";
    // Exact where doubles give 999.9999999999999 and 116.64000000000001.
    QTest::newRow("1080 at 8% down, truncated") << "1080" << "8" << Down << Cut << Y + "1,080" << Y + "1,000" << Y + "80";
    QTest::newRow("1080 at 8% down, half up") << "1080" << "8" << Down << Half << Y + "1,080" << Y + "1,000" << Y + "80";
    QTest::newRow("1100 at 10% down, truncated") << "1100" << "10" << Down << Cut << Y + "1,100" << Y + "1,000" << Y + "100";
    QTest::newRow("108 at 8% up, half up") << "108" << "8" << Up << Half << Y + "108" << Y + "117" << Y + "9";
    QTest::newRow("108 at 8% up, truncated") << "108" << "8" << Up << Cut << Y + "108" << Y + "116" << Y + "8";
    QTest::newRow("rate stored as 5.") << "1000" << "5." << Up << Cut << Y + "1,000" << Y + "1,050" << Y + "50";
    QTest::newRow("rate stored as 08") << "1080" << "08" << Down << Cut << Y + "1,080" << Y + "1,000" << Y + "80";
    QTest::newRow("fractional rate") << "10000" << "12.34" << Up << Cut << Y + "10,000" << Y + "11,234" << Y + "1,234";
    QTest::newRow("currency-form price") << Y + "1,000" << "5" << Up << Half << Y + "1,000" << Y + "1,050" << Y + "50";
    // 100.5 * 1.1 = 110.55 is cut to 110, and the tax is taken from the unrounded price: 110 -
    // 100.5 = 9.5. Price and tax are rounded for show, to 101 and 10, so with a fractional price
    // the shown fields need not add up.
    QTest::newRow("pasted fractional price")
        << "100.5" << "10" << Up << Cut << Y + "101" << Y + "110" << Y + "10"; // tax 9.5 shows as 10
    // A rate below -100 is still computed: 1000 * (100 - 150) / 100 = -500, and the tax is -500 -
    // 1000 = -1500.
    QTest::newRow("negative rate") << "1000" << "-150" << Up << Cut << Y + "1,000" << "-" + Y + "500" << "-" + Y + "1,500";
    // A one with 300 zeros is 1 and a hundred groups of ,000. Times 1.05 it begins 1,050, which
    // uses up one group and leaves 99.
    QTest::newRow("1E+300 computes")
        << "1E+300" << "5" << Up << Cut << Y + "1" + QString(",000").repeated(100)
        << Y + "1,050" + QString(",000").repeated(99) << Y + "50" + QString(",000").repeated(99);
    // The price is two characters, a backslash and a zero, and must read as 0.
    QTest::newRow("stored default price") << "\\0" << "5" << Up << Half << Y + "0" << Y + "0" << Y + "0";
    // Read and written digit for digit: a double would make 1234567890123456 ...460.
    QTest::newRow("16-digit price")
        << "1234567890123456" << "10" << Up << Cut << Y + "1,234,567,890,123,456" << Y + "1,358,024,679,135,801"
        << Y + "123,456,789,012,345";
    QTest::newRow("25-digit price, down")
        << "1100000000000000000000011" << "10" << Down << Half << Y + "1,100,000,000,000,000,000,000,011"
        << Y + "1,000,000,000,000,000,000,000,010" << Y + "100,000,000,000,000,000,000,001";
    QTest::newRow("digits past the 17th of the rate count")
        << "1000000000000000000" << "8.0000000000000000001" << Up << Cut
        << Y + "1,000,000,000,000,000,000" << Y + "1,080,000,000,000,000,000" << Y + "80,000,000,000,000,000";
}

void TestTaxCalc::calculate()
{
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(Direction, direction);
    QFETCH(Rounding, rounding);
    const auto result = run(price, rate, direction, rounding);
    // Compared first, since a failed QCOMPARE leaves the function: a refusal is then reported as
    // such and not as an empty text.
    QCOMPARE(result.outcome, Outcome::Done);
    QTEST(QString::fromStdString(result.texts.price), "text1");
    QTEST(QString::fromStdString(result.texts.converted), "text2");
    QTEST(QString::fromStdString(result.texts.tax), "text3");
}

void TestTaxCalc::refusals_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("empty price") << "" << "5" << Up << Outcome::PriceNotANumber;
    QTest::newRow("letters") << "abc" << "5" << Up << Outcome::PriceNotANumber;
    QTest::newRow("price beyond doubles") << "1E+400" << "5" << Up << Outcome::PriceNotANumber;
    // With both inputs bad, it is the price that is reported.
    QTest::newRow("empty price, bad rate too") << "" << "x" << Up << Outcome::PriceNotANumber;
    QTest::newRow("rate not a number") << "1000" << "five" << Up << Outcome::CannotCompute;
    QTest::newRow("rate empty") << "1000" << "" << Down << Outcome::CannotCompute;
    QTest::newRow("100 + rate is 0, down") << "1000" << "-100" << Down << Outcome::CannotCompute;
    // 1000 * 0 / 100 would have an answer, but a zero sum is refused in both directions, not just
    // where it would be the divisor.
    QTest::newRow("100 + rate is 0, up") << "1000" << "-100" << Up << Outcome::CannotCompute;
    // The price alone is in range. Doubled it is 2E+308, past the largest double of about
    // 1.8E+308.
    QTest::newRow("result beyond doubles") << "1E+308" << "100" << Up << Outcome::CannotCompute;
    QTest::newRow("huge rate") << "1000" << "1E+308" << Up << Outcome::CannotCompute;
}

void TestTaxCalc::refusals()
{
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(Direction, direction);
    QFETCH(Outcome, outcome);
    for (Rounding rounding : {Half, Cut}) {
        const auto result = run(price, rate, direction, rounding);
        QCOMPARE(result.outcome, outcome);
        // The price text must be empty as well, even where the price was good and the rate was at
        // fault.
        QVERIFY(result.texts.price.empty() && result.texts.converted.empty() && result.texts.tax.empty());
    }
}

// The shown amount as an integer: "¥1,234" or "-¥1,234".
__int128 shownValue(const std::string& text)
{
    // Thirty digits do not fit in 64 bits, while __int128 holds any number of 38. Commas and the
    // two bytes of the yen sign are not ASCII digits and are passed over.
    __int128 value = 0;
    for (char c : text)
        if (c >= '0' && c <= '9')
            value = value * 10 + (c - '0');
    return text.starts_with('-') ? -value : value;
}

void TestTaxCalc::longPricesAddUp()
{
    // Whole-yen prices of 15 to 30 digits: the three fields always add up as shown.
    std::mt19937_64 random(20261220);
    // The fixed seed gives the same 2000 cases on each run, so a failure can be repeated.
    for (int i = 0; i < 2000; ++i) {
        // The first digit is 1 to 9, as a leading zero would make the number shorter than the
        // length drawn below.
        std::string price(1, static_cast<char>('1' + random() % 9));
        const std::size_t length = 15 + random() % 16;
        while (price.size() < length)
            price += static_cast<char>('0' + random() % 10);
        const Direction direction = random() % 2 ? Up : Down;
        const char* rate = random() % 2 ? "8" : "10.5";
        const auto r = TaxCalc::calculate(price, rate, direction, random() % 2 ? Half : Cut);
        QCOMPARE(r.outcome, Outcome::Done);
        const __int128 p = shownValue(r.texts.price), c = shownValue(r.texts.converted), t = shownValue(r.texts.tax);
        QCOMPARE(r.texts.price, NumberText::currencyFromDigits(price, false));
        // The tax runs from the pre-tax to the tax-included amount, so the subtraction turns round
        // with the direction. With a whole price only the converted amount is rounded, which is
        // why the sum holds exactly.
        QVERIFY2(direction == Up ? c - p == t : p - c == t, (price + " " + r.texts.converted).c_str());
    }
}

void TestTaxCalc::ownOutputGivesTheSameFields_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::newRow("1000 at 5") << "1000" << "5";
    QTest::newRow("1080 at 8") << "1080" << "8";
    QTest::newRow("large") << "123456789012345" << "10";
    // Rate 0 keeps the converted amount equal to the price. A rate of 5 would push it past the
    // double range going up, and the first run would be refused.
    QTest::newRow("largest double") << "1.7976931348623157E+308" << "0";
}

void TestTaxCalc::ownOutputGivesTheSameFields()
{
    QFETCH(QString, price);
    QFETCH(QString, rate);
    for (Direction direction : {Up, Down}) {
        for (Rounding rounding : {Half, Cut}) {
            const auto first = run(price, rate, direction, rounding);
            QCOMPARE(first.outcome, Outcome::Done);
            // The price goes back in with its yen sign and commas. This works for whole prices;
            // 100.5 would come back as 101 and could change the other fields.
            const auto again = run(QString::fromStdString(first.texts.price), rate, direction, rounding);
            QCOMPARE(again.outcome, Outcome::Done);
            QCOMPARE(again.texts.price, first.texts.price);
            QCOMPARE(again.texts.converted, first.texts.converted);
            QCOMPARE(again.texts.tax, first.texts.tax);
        }
    }
}

// This main makes no application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestTaxCalc)
#include "tst_taxcalc.moc"
