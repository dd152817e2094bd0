// The issuer's profile and the documents' numbering on a real settings file in a temporary
// folder: the profile read back as typed (lines of a bank account, Japanese, quotes), hand-edited
// numbers, and the rule that a new document takes the next number while a reprint keeps its own.
#include "settings/IssuerProfile.h"

#include <QtTest>

class TestIssuerProfile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void profileRoundTrip();
    void keysInTheFile();
    void handEditedNextNumber_data();
    void handEditedNextNumber();
    void numbering();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIssuerProfile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::setUserFolder(m_dir->path());
}

void TestIssuerProfile::profileRoundTrip()
{
    const Invoice::Issuer empty = IssuerProfile::load();
    QVERIFY(empty.name.empty() && empty.registration.empty() && empty.bankAccount.empty());
    const Invoice::Issuer issuer{"合同会社 \"かるべな\"", "Ｔ７０００-0120-5000-2", "東京都千代田区1-2-3, 4階",
                                 "03-1234-5678", "みずほ銀行 本店\n普通 1234567\nカ）カルベナ"};
    QVERIFY(IssuerProfile::save(issuer));
    const Invoice::Issuer back = IssuerProfile::load();
    QCOMPARE(QString::fromStdString(back.name), QString::fromStdString(issuer.name));
    QCOMPARE(QString::fromStdString(back.registration), QString::fromStdString(issuer.registration));
    QCOMPARE(QString::fromStdString(back.address), QString::fromStdString(issuer.address));
    QCOMPARE(QString::fromStdString(back.telephone), QString::fromStdString(issuer.telephone));
    QCOMPARE(QString::fromStdString(back.bankAccount), QString::fromStdString(issuer.bankAccount));
    // The rest of the settings are left alone.
    QCOMPARE(SettingsStore().read(Key::Zeiritsu), QStringLiteral("5"));
}

void TestIssuerProfile::keysInTheFile()
{
    QVERIFY(IssuerProfile::save({"店", "T7000012050002", "住所", "電話", "口座"}));
    QVERIFY(IssuerProfile::setNextNumber(7));
    QSettings file(SettingsStore::fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("Setting/HakkoshaMei")).toString(), QStringLiteral("店"));
    QCOMPARE(file.value(QStringLiteral("Setting/TorokuBango")).toString(), QStringLiteral("T7000012050002"));
    QCOMPARE(file.value(QStringLiteral("Setting/HakkoshaJusho")).toString(), QStringLiteral("住所"));
    QCOMPARE(file.value(QStringLiteral("Setting/HakkoshaDenwa")).toString(), QStringLiteral("電話"));
    QCOMPARE(file.value(QStringLiteral("Setting/Furikomisaki")).toString(), QStringLiteral("口座"));
    QCOMPARE(file.value(QStringLiteral("Setting/TsugiBango")).toString(), QStringLiteral("7"));
}

void TestIssuerProfile::handEditedNextNumber_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<long long>("next");
    QTest::newRow("plain") << "42" << 42LL;
    QTest::newRow("blanks around") << " 42 " << 42LL;
    QTest::newRow("zero") << "0" << 1LL;
    QTest::newRow("negative") << "-5" << 1LL;
    QTest::newRow("not a number") << "abc" << 1LL;
    QTest::newRow("a fraction") << "4.5" << 1LL;
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << 1LL;
    QTest::newRow("so large that one more would overflow") << "9223372036854775807" << 1LL;
}

void TestIssuerProfile::handEditedNextNumber()
{
    QFETCH(QString, stored);
    QFETCH(long long, next);
    QVERIFY(SettingsStore().save(Key::TsugiBango, stored));
    QCOMPARE(IssuerProfile::nextNumber(), next);
    // The next document takes it, and the one after is one more.
    const long long number = IssuerProfile::numberFor(QStringLiteral("doc"));
    QCOMPARE(number, next);
    IssuerProfile::made(QStringLiteral("doc"), number);
    QCOMPARE(IssuerProfile::nextNumber(), next + 1);
}

void TestIssuerProfile::numbering()
{
    QCOMPARE(IssuerProfile::numberFor(QStringLiteral("first")), 1LL);
    IssuerProfile::made(QStringLiteral("first"), 1);
    // Printing the same document again keeps its number and does not advance.
    QCOMPARE(IssuerProfile::numberFor(QStringLiteral("first")), 1LL);
    IssuerProfile::made(QStringLiteral("first"), 1);
    QCOMPARE(IssuerProfile::nextNumber(), 2LL);
    // Another document takes the next one.
    QCOMPARE(IssuerProfile::numberFor(QStringLiteral("second")), 2LL);
    IssuerProfile::made(QStringLiteral("second"), 2);
    QCOMPARE(IssuerProfile::nextNumber(), 3LL);
    // Going back to the first is a new document now: only the last one made is a reprint.
    QCOMPARE(IssuerProfile::numberFor(QStringLiteral("first")), 3LL);
    // The user set the next number back in the profile: it is taken as set.
    QVERIFY(IssuerProfile::setNextNumber(100));
    QCOMPARE(IssuerProfile::numberFor(QStringLiteral("third")), 100LL);
    IssuerProfile::made(QStringLiteral("third"), 100);
    QCOMPARE(IssuerProfile::nextNumber(), 101LL);
}

QTEST_APPLESS_MAIN(TestIssuerProfile)
#include "tst_issuerprofile.moc"
