// The rate's range as the bill reads a rate (exactly) and as the rate dialog reads it (as a
// double), and where the two readings part.
#include "core/NumberText.h"
#include "core/TaxRate.h"

#include <QtTest>

using TaxRate::Check;

// Checks a rate against the range 0 to 500 in two ways: on the text itself, and on the double that
// NumberText::toNumber makes of it. The first table lists the result expected of each way side by
// side, so a row where they part stands out. The second table covers which single keys are let
// through, given whether the field already holds a point.
Q_DECLARE_METATYPE(TaxRate::Check)

class TestTaxRate : public QObject {
    Q_OBJECT
private slots:
    void readings_data();
    void readings();
    void keys_data();
    void keys();
};

void TestTaxRate::readings_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<Check>("exact");  // the bill's reading
    QTest::addColumn<Check>("dialog"); // the rate dialog's reading

    QTest::newRow("limit") << "500" << Check::Ok << Check::Ok;
    QTest::newRow("limit with a point") << "500." << Check::Ok << Check::Ok;
    QTest::newRow("zero") << "0" << Check::Ok << Check::Ok;
    QTest::newRow("fraction") << "12.34" << Check::Ok << Check::Ok;
    QTest::newRow("half above") << "500.5" << Check::AboveLimit << Check::AboveLimit;
    QTest::newRow("501") << "501" << Check::AboveLimit << Check::AboveLimit;
    QTest::newRow("a tenth above") << "500.1" << Check::AboveLimit << Check::AboveLimit;
    QTest::newRow("exponent above") << "5.001E+2" << Check::AboveLimit << Check::AboveLimit;
    QTest::newRow("exponent at the limit") << "0.5E+3" << Check::Ok << Check::Ok;
    QTest::newRow("far above") << "1E+300" << Check::AboveLimit << Check::AboveLimit;
    // Within half a double's step above 500: the dialog reads 500.0, the bill the exact value.
    QTest::newRow("a hair above") << "500.00000000000001" << Check::AboveLimit << Check::Ok;
    // As a double this becomes 500.0, while as text it stays below 500. Both pass because the
    // limit itself is allowed.
    QTest::newRow("just below") << "499.99999999999999999" << Check::Ok << Check::Ok;
    QTest::newRow("negative") << "-1" << Check::Negative << Check::Negative;
    QTest::newRow("negative fraction") << "-0.01" << Check::Negative << Check::Negative;
    QTest::newRow("negative zero") << "-0" << Check::Ok << Check::Ok;
    // The minus sign alone does not make a rate Negative: a value this close to zero vanishes in a
    // double, and the exact reading is expected to agree.
    QTest::newRow("too small for a double") << "-1E-400" << Check::Ok << Check::Ok;
    QTest::newRow("empty") << "" << Check::NotANumber << Check::NotANumber;
    QTest::newRow("lone point") << "." << Check::NotANumber << Check::NotANumber;
    QTest::newRow("percent sign") << "10%" << Check::NotANumber << Check::NotANumber;
    QTest::newRow("beyond the double range") << "1E+400" << Check::NotANumber << Check::NotANumber;
}

void TestTaxRate::readings()
{
    QFETCH(QString, rate);
    const std::string text = rate.toStdString();
    QTEST(TaxRate::check(text), "exact");
    const auto value = NumberText::toNumber(text);
    // toNumber may give no value, and the check on a double needs one, so that case is turned into
    // NotANumber here.
    QTEST(value ? TaxRate::check(*value) : Check::NotANumber, "dialog");
}

void TestTaxRate::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("fieldHasPoint");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digit") << "7" << false << true;
    QTest::newRow("digit after a point") << "0" << true << true;
    QTest::newRow("first point") << "." << false << true;
    QTest::newRow("second point") << "." << true << false;
    // Backspace and Enter come as control characters; a filter that passed just digits and points
    // would swallow them.
    QTest::newRow("backspace") << "\b" << true << true;
    QTest::newRow("Enter") << "\r" << false << true;
    QTest::newRow("blank") << " " << false << false;
    QTest::newRow("minus") << "-" << false << false;
    QTest::newRow("comma") << "," << false << false;
    QTest::newRow("percent") << "%" << false << false;
    // U+FF15 is a digit to Unicode, but only the ASCII digits are accepted.
    QTest::newRow("full-width digit") << "\uFF15" << false << false;
}

void TestTaxRate::keys()
{
    QFETCH(QString, key);
    QFETCH(bool, fieldHasPoint);
    QTEST(TaxRate::acceptsKey(key.at(0).unicode(), fieldHasPoint), "accepted");
}

QTEST_APPLESS_MAIN(TestTaxRate)
#include "tst_taxrate.moc"
