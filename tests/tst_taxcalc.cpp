// The calculate command without a window: the four cases, the exact results where binary
// floating point goes wrong, the refusals, and its own output fed back in.
#include "TaxCalc.h"

#include <QtTest>

using TaxCalc::Direction;
using TaxCalc::Outcome;
using TaxCalc::Rounding;

Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(Rounding)
Q_DECLARE_METATYPE(Outcome)

namespace {
const QString Y = QStringLiteral("\u00A5");
constexpr auto Up = Direction::Zeinuki;     // pre-tax to tax-included
constexpr auto Down = Direction::Zeikomi;   // tax-included to pre-tax
constexpr auto Half = Rounding::Shishagonyu;
constexpr auto Cut = Rounding::Kirisute;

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
    void ownOutputGivesTheSameFields_data();
    void ownOutputGivesTheSameFields();
};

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
    QTest::newRow("10 at 5% up, half up") << "10" << "5" << Up << Half << Y + "10" << Y + "11" << Y + "1";
    QTest::newRow("10 at 5% up, truncated") << "10" << "5" << Up << Cut << Y + "10" << Y + "10" << Y + "0";
    QTest::newRow("100 at 5% down, half up") << "100" << "5" << Down << Half << Y + "100" << Y + "95" << Y + "5";
    QTest::newRow("100 at 5% down, truncated") << "100" << "5" << Down << Cut << Y + "100" << Y + "95" << Y + "5";
    QTest::newRow("1050 at 5% down, truncated") << "1050" << "5" << Down << Cut << Y + "1,050" << Y + "1,000" << Y + "50";
    QTest::newRow("1050 at 5% down, half up") << "1050" << "5" << Down << Half << Y + "1,050" << Y + "1,000" << Y + "50";
    QTest::newRow("negative price, half up") << "-10" << "5" << Up << Half << "-" + Y + "10" << "-" + Y + "10" << Y + "0";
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
    QTest::newRow("pasted fractional price")
        << "100.5" << "10" << Up << Cut << Y + "101" << Y + "110" << Y + "10"; // tax 9.5 shows as 10
    QTest::newRow("negative rate") << "1000" << "-150" << Up << Cut << Y + "1,000" << "-" + Y + "500" << "-" + Y + "1,500";
    QTest::newRow("1E+300 computes")
        << "1E+300" << "5" << Up << Cut << Y + "1" + QString(",000").repeated(100)
        << Y + "1,050" + QString(",000").repeated(99) << Y + "50" + QString(",000").repeated(99);
    QTest::newRow("stored default price") << "\\0" << "5" << Up << Half << Y + "0" << Y + "0" << Y + "0";
}

void TestTaxCalc::calculate()
{
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(Direction, direction);
    QFETCH(Rounding, rounding);
    const auto result = run(price, rate, direction, rounding);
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
    QTest::newRow("empty price, bad rate too") << "" << "x" << Up << Outcome::PriceNotANumber;
    QTest::newRow("rate not a number") << "1000" << "five" << Up << Outcome::CannotCompute;
    QTest::newRow("rate empty") << "1000" << "" << Down << Outcome::CannotCompute;
    QTest::newRow("100 + rate is 0, down") << "1000" << "-100" << Down << Outcome::CannotCompute;
    QTest::newRow("100 + rate is 0, up") << "1000" << "-100" << Up << Outcome::CannotCompute;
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
        QVERIFY(result.texts.price.empty() && result.texts.converted.empty() && result.texts.tax.empty());
    }
}

void TestTaxCalc::ownOutputGivesTheSameFields_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::newRow("1000 at 5") << "1000" << "5";
    QTest::newRow("1080 at 8") << "1080" << "8";
    QTest::newRow("large") << "123456789012345" << "10";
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
            const auto again = run(QString::fromStdString(first.texts.price), rate, direction, rounding);
            QCOMPARE(again.outcome, Outcome::Done);
            QCOMPARE(again.texts.price, first.texts.price);
            QCOMPARE(again.texts.converted, first.texts.converted);
            QCOMPARE(again.texts.tax, first.texts.tax);
        }
    }
}

QTEST_APPLESS_MAIN(TestTaxCalc)
#include "tst_taxcalc.moc"
