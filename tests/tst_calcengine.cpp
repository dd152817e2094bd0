// The mini calculator's engine driven by key sequences, as the window drives it. A refused key
// must leave every part of the state as it was.
#include "core/CalcEngine.h"

#include <QtTest>

namespace {

// Snapshot of what the engine exposes through its getters. The defaulted comparison covers exactly
// these members, so engine state not listed here can change on a refused key without being
// noticed.
struct State {
    std::string entry, running, pendingOp;
    std::int32_t memory;
    bool recall;
    bool operator==(const State&) const = default;
};

State stateOf(const CalcEngine& e)
{
    // Filled by position: the first three are all strings, so swapping two of them still compiles.
    return {e.entry(), e.runningValue(), e.pendingOp(), e.memoryValue(), e.recallEnabled()};
}

// Keys: digits, "." point, "<" backspace, + - * / operators, "=", "AC", "M" store, "C" recall,
// "paste:TEXT" the entry set as if pasted. Returns whether the last key was refused.
bool press(CalcEngine& engine, const QString& keys)
{
    // Overwritten for each key, so a refusal in the middle of a sequence is forgotten; an empty
    // sequence returns false.
    bool refused = false;
    // A space ends a key, so ten is written "1 0" (a bare "10" matches no branch and aborts), and
    // pasted text cannot contain a space.
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const State before = stateOf(engine);
        bool accepted = true;
        if (key.startsWith(QLatin1String("paste:"))) {
            engine.setEntry(key.mid(6).toStdString());
            // A paste takes two calls: the text is set first, then the engine is told, which is
            // when a pasted "+" or "d" gets cleared.
            engine.entryChanged();
        } else if (key.size() == 1 && key[0].isDigit()) {
            engine.digit(key.toStdString());
        } else if (key == QLatin1String(".")) {
            accepted = engine.point();
        } else if (key == QLatin1String("<")) {
            accepted = engine.backspace();
        } else if (key == QLatin1String("+")) {
            accepted = engine.operatorKey(CalcEngine::kTasu);
        } else if (key == QLatin1String("-")) {
            accepted = engine.operatorKey(CalcEngine::kHiku);
        } else if (key == QLatin1String("*")) {
            accepted = engine.operatorKey(CalcEngine::kKake);
        } else if (key == QLatin1String("/")) {
            accepted = engine.operatorKey(CalcEngine::kWaru);
        } else if (key == QLatin1String("=")) {
            accepted = engine.equals();
        } else if (key == QLatin1String("AC")) {
            engine.allClear();
        } else if (key == QLatin1String("M")) {
            accepted = engine.memoryStore();
        } else if (key == QLatin1String("C")) {
            accepted = engine.memoryRecall();
        } else {
            qFatal("unknown key %s", qPrintable(key));
        }
        // Only refused keys are compared; an accepted key may leave the state alone, as "=" does
        // on an empty entry. A mismatch aborts the whole run, not just the row.
        if (!accepted && !(stateOf(engine) == before))
            qFatal("key %s was refused but changed the state", qPrintable(key));
        refused = !accepted;
    }
    return refused;
}

} // namespace

class TestCalcEngine : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs this with keys() by name and runs keys() once per row.
    void keys_data();
    void keys();
    void backspaceRemovesACharacterNotAByte();
};

void TestCalcEngine::keys_data()
{
    // Each row streams its values in this column order, and the types must match those fetched in
    // keys().
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("recall");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("memory");

    QTest::newRow("add") << "2 + 3 =" << "5" << "2" << false << false << 0;
    // Equals writes the result to the entry and leaves the running value and operator: 2 + 3 gives
    // 5, then 2 + 5 gives 7.
    QTest::newRow("equals again repeats the operator") << "2 + 3 = =" << "7" << "2" << false << false << 0;
    // The operator folds the shown 7 into the running 2, giving 9, and empties the entry.
    QTest::newRow("operator after equals folds") << "2 + 3 = = +" << "" << "9" << false << false << 0;
    QTest::newRow("multiply") << "7 * 6 =" << "42" << "7" << false << false << 0;
    QTest::newRow("chain without precedence") << "2 + 3 * 4 =" << "20" << "5" << false << false << 0;
    QTest::newRow("subtract below zero") << "3 - 5 =" << "-2" << "3" << false << false << 0;
    QTest::newRow("divide") << "1 0 / 4 =" << "2.5" << "10" << false << false << 0;
    QTest::newRow("operator with zero divisor keeps the value") << "1 0 / 0 /" << "" << "10" << false << false << 0;
    QTest::newRow("equals with zero divisor") << "1 0 / 0 =" << "0" << "10" << false << false << 0;
    // Expects exactly 0.3, where plain binary doubles print 0.30000000000000004 at full precision.
    QTest::newRow("tenths") << "0 . 1 + 0 . 2 +" << "" << "0.3" << false << false << 0;
    QTest::newRow("operator on empty entry only switches") << "5 + - 3 =" << "2" << "5" << false << false << 0;
    QTest::newRow("equals without operator") << "5 =" << "5" << "" << false << false << 0;
    QTest::newRow("equals on empty entry") << "2 + =" << "" << "2" << false << false << 0;
    QTest::newRow("second point refused") << "5 . ." << "5." << "" << false << true << 0;
    // Backspace takes the 5 and leaves "1.", so the point now sits inside "1.2" and still blocks
    // another.
    QTest::newRow("point after a point anywhere") << "1 . 5 < 2 ." << "1.2" << "" << false << true << 0;
    QTest::newRow("backspace on empty refused") << "<" << "" << "" << false << true << 0;
    QTest::newRow("backspace") << "1 2 <" << "1" << "" << false << false << 0;
    // AC empties the entry so that recall has room; recalling then switches recall off but keeps
    // the memory.
    QTest::newRow("store half to even down, recall once") << "2 . 5 M AC C" << "2" << "" << false << false << 2;
    QTest::newRow("store half to even up") << "3 . 5 M AC C" << "4" << "" << false << false << 4;
    QTest::newRow("store nearest") << "1 2 . 7 M" << "12.7" << "" << true << false << 13;
    QTest::newRow("recall into a full entry refused") << "5 M C" << "5" << "" << true << true << 5;
    // Backspace empties the entry first, so the refusal comes from the spent recall and not from a
    // full entry.
    QTest::newRow("recall a second time refused") << "5 M AC C < C" << "" << "" << false << true << 5;
    QTest::newRow("recall before any store refused") << "C" << "" << "" << false << true << 0;
    QTest::newRow("store a non-number ignored") << "paste:abc M" << "abc" << "" << false << false << 0;
    // One above the largest 32-bit signed value, 2147483647.
    QTest::newRow("store beyond 32 bits refused") << "paste:2147483648 M" << "2147483648" << "" << false << true << 0;
    QTest::newRow("store keeps the earlier value when refused")
        << "7 M paste:-2147483649 M" << "-2147483649" << "" << true << true << 7;
    QTest::newRow("all clear keeps operator and memory") << "4 M 2 + AC 3 =" << "3" << "" << true << false << 4;
    // The kept multiply applies to the emptied running value: 0 × 5, where a dropped one gives 5.
    QTest::newRow("all clear keeps the pending multiply") << "7 * 6 = AC 5 =" << "0" << "" << false << false << 0;
    // The first operator moves the text over unchanged, so running stays "1,000"; only the
    // arithmetic reads it as 1, hence 1 + 2 = 3.
    QTest::newRow("pasted grouping counts as 1") << "paste:1,000 + 2 =" << "3" << "1,000" << false << false << 0;
    QTest::newRow("pasted grouping folds as 1") << "paste:1,000 + 2 +" << "" << "3" << false << false << 0;
    QTest::newRow("pasted operator character cleared") << "paste:+" << "" << "" << false << false << 0;
    QTest::newRow("pasted D cleared") << "paste:d" << "" << "" << false << false << 0;
    // "abc" is not folded: running stays 5, the operator becomes multiply, and the next paste
    // gives 5 × 2 = 10.
    QTest::newRow("non-number entry: operator only switches") << "5 + paste:abc * paste:2 =" << "10" << "5" << false << false << 0;
    // The product, 1E+600, is beyond the range of a double, about 1.8E+308.
    QTest::newRow("overflow by equals refused")
        << "paste:1E+300 * paste:1E+300 =" << "1E+300" << "1E+300" << false << true << 0;
    QTest::newRow("overflow by operator refused")
        << "paste:1E+300 * paste:1E+300 *" << "1E+300" << "1E+300" << false << true << 0;
    // Differs from the ¥0 row below only in the refused flag: both leave entry and running value
    // as they were, but ¥5 is refused and ¥0 is accepted without effect.
    QTest::newRow("divisor zero only by leading number refused")
        << "8 / paste:\u00A5" "5 =" << "\u00A5" "5" << "8" << false << true << 0;
    QTest::newRow("divisor zero only by leading number, operator")
        << "8 / paste:\u00A5" "5 /" << "\u00A5" "5" << "8" << false << true << 0;
    QTest::newRow("currency zero divisor ignored") << "8 / paste:\u00A5" "0 =" << "\u00A5" "0" << "8" << false << false << 0;
}

void TestCalcEngine::keys()
{
    QFETCH(QString, keys);
    // A fresh engine for each row, so memory and pending operator never carry over.
    CalcEngine engine;
    const bool refused = press(engine, keys);
    QTEST(QString::fromStdString(engine.entry()), "entry");
    QTEST(QString::fromStdString(engine.runningValue()), "running");
    QTEST(engine.recallEnabled(), "recall");
    QTEST(refused, "refused");
    // QTEST needs the exact type of the column, so the 32-bit value is converted to int.
    QTEST(int(engine.memoryValue()), "memory");
}

void TestCalcEngine::backspaceRemovesACharacterNotAByte()
{
    CalcEngine engine;
    // The yen sign takes two bytes in UTF-8; removing one byte would leave a broken character
    // behind the 5.
    engine.setEntry("5\u00A5");
    QVERIFY(engine.backspace());
    QCOMPARE(engine.entry(), std::string("5"));
    // The engine still holds "5", so the first key makes it 55. Equals leaves plus pending, and
    // the minus after the non-number "x" only replaces it, which the next check confirms.
    QVERIFY(press(engine, "5 + 2 = paste:x -") == false);
    QCOMPARE(engine.pendingOp(), std::string(CalcEngine::kHiku));
}

// Runs without an application object, so tests added here cannot rely on one.
QTEST_APPLESS_MAIN(TestCalcEngine)
#include "tst_calcengine.moc"
