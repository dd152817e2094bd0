// Every writer of the program on a real full disk and a real read-only one: a small tmpfs of
// the test's own, mounted in a private mount namespace entered before any thread starts (as
// root, or as a user through a user namespace). Each case fills the disk (no byte left, or a
// page left, so that a write begins and fails part way) and checks what the user meets: every
// file as it was, byte for byte; the failure told with its cause and the file; the bill still
// unsaved; the document number not used; and the writer working again once there is room.
// Where the kernel refuses the namespace the test is skipped (exit 77), saying why. A failing
// fsync is injected with libfiu's preload (fiu-utils).
#include "tests/InvoiceFormTest.h"

#include "core/BillFile.h"
#include "documents/DocumentRegister.h"
#include "settings/SafeFile.h"
#include "toolkit/FileDialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString g_disk; // the tmpfs

bool writeProc(const char* name, const QByteArray& text)
{
    const int fd = ::open(name, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace of this process's own with a 4 MB tmpfs in it; the reason when refused.
QString enterPrivateDisk()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("the kernel refuses a private mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        writeProc("/proc/self/setgroups", "deny");
        if (!writeProc("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !writeProc("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return QStringLiteral("the user namespace's id maps cannot be written");
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kalvena-fulldisk-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return QStringLiteral("no temporary folder");
    if (::mount("kalvena", folder.constData(), "tmpfs", 0, "size=4m,mode=0755") != 0) {
        const int error = errno;
        ::rmdir(folder.constData());
        return QStringLiteral("a tmpfs cannot be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    g_disk = QFile::decodeName(folder);
    return QString();
}

void leaveDisk()
{
    const QByteArray folder = QFile::encodeName(g_disk);
    ::umount2(folder.constData(), MNT_DETACH);
    ::rmdir(folder.constData());
}

// Every file on the disk, by name, with its bytes (the filler and lock files left out, and the
// register of issued documents, a database that keeps even a failed document's number with
// its reason: it is asked what it holds instead).
QMap<QString, QByteArray> snapshot()
{
    QMap<QString, QByteArray> files;
    QDirIterator it(g_disk, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (name.endsWith(QLatin1String("/filler")) || name.endsWith(QLatin1String(".lock")) ||
            name.startsWith(DocumentRegister::standardFileName()))
            continue;
        QFile file(name);
        files.insert(name.mid(g_disk.size()), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

QByteArray snapshotOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

BillCalc::Bill lines(int count, const char* name)
{
    std::vector<BillCalc::Line> all;
    for (int i = 0; i < count; ++i)
        all.push_back({std::string(name) + std::to_string(i), std::to_string(100 + i), "2",
                       i % 3 ? BillCalc::Category::Hyojun : BillCalc::Category::Keigen});
    BillCalc::Bill bill;
    bill.assign(all);
    return bill;
}

} // namespace

class TestFullDisk : public InvoiceFormTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyWriter_data();
    void everyWriter();
    void injectedFailures_data();
    void injectedFailures();
    void journalAppendNotSynced_data();
    void journalAppendNotSynced();
    void billNotWrittenOver_data();
    void billNotWrittenOver();
    void billTooLargeToKeep();
    void quitHeld();
    void newNameNotSaidUnchanged_data();
    void newNameNotSaidUnchanged();
    void pdfWhateverRoom();
    void outputNotAFile_data();
    void outputNotAFile();
    void standardOutputChecked_data();
    void standardOutputChecked();
    void settingsNotIssuedFrom_data();
    void settingsNotIssuedFrom();
    void windowNotIssuedFrom();

private:
    QString path(const QString& name) const { return g_disk + QLatin1Char('/') + name; }
    // Takes all the room there is but `leave` bytes (about: tmpfs counts whole pages); a
    // negative `leave` makes the disk read-only instead.
    void fill(int leave);
    void makeRoom();
    BillForm& openBillWithFile(const QString& file);
    int kalvenaPdf(const QString& pdf, const QString& bill, QString* err);
    // kalvena with `args`, as the user `user` (root or nobody) with its settings and data in
    // `home`; standard output to `output` when given.
    int kalvena(const QStringList& args, const QString& home, uid_t user, QString* err, const QString& output = QString());
    // 印刷プレビュー, its print button, and the print dialog's answer: to this file.
    bool printFromPreview(BillForm& bill, const QString& file);
    bool saveEInvoice(BillForm& bill, const QString& file);

    bool m_readOnly = false; // a read-only mount over the disk
};

void TestFullDisk::init()
{
    makeRoom();
    QDir(g_disk).removeRecursively(); // the folder itself is the mount point and stays
    QDir().mkpath(path(QStringLiteral("config")));
    QDir().mkpath(path(QStringLiteral("data")));
    QDir().mkpath(path(QStringLiteral("files")));
    SettingsStore::setUserFolder(path(QStringLiteral("config")));
    BillStore::setUserFolder(path(QStringLiteral("data")));
    m_recorder = std::make_unique<toolkit::testing::Recorder>();
}

void TestFullDisk::cleanup()
{
    makeRoom();
    toolkit::testing::answerFileDialogs(std::nullopt);
    closeAll();
}

void TestFullDisk::fill(int leave)
{
    if (leave < 0) {
        // A read-only mount of the disk over it: files open for writing (the journal) keep
        // the mount below writable, and every name is looked up on the read-only one.
        const QByteArray disk = QFile::encodeName(g_disk);
        QVERIFY(::mount(disk.constData(), disk.constData(), nullptr, MS_BIND, nullptr) == 0);
        m_readOnly = true;
        QVERIFY2(::mount(nullptr, disk.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                 std::strerror(errno));
        return;
    }
    QFile filler(path(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    for (const qsizetype chunk : {qsizetype(1) << 16, qsizetype(512), qsizetype(1)}) {
        const QByteArray bytes(chunk, 'f');
        while (filler.write(bytes) == bytes.size()) {
        }
    }
    if (leave > 0)
        QVERIFY(filler.resize(filler.size() - leave));
}

void TestFullDisk::makeRoom()
{
    if (std::exchange(m_readOnly, false))
        ::umount2(QFile::encodeName(g_disk).constData(), 0);
    QFile::remove(path(QStringLiteral("filler")));
}

BillForm& TestFullDisk::openBillWithFile(const QString& file)
{
    BillForm& bill = openBill();
    toolkit::testing::answerFileDialogs(file);
    toolkit::find<QAction>(&bill, "hiraku")->trigger();
    return bill;
}

int TestFullDisk::kalvenaPdf(const QString& pdf, const QString& bill, QString* err)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--pdf"), pdf, bill});
    if (!process.waitForFinished(60000))
        return -1;
    *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestFullDisk::everyWriter_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("leave"); // bytes left free; -1 a read-only disk
    QTest::addColumn<QString>("cause");
    const char* const writers[] = {"save",     "save as",        "in progress, on a change", "in progress, on closing",
                                   "settings", "issuer profile", "PDF from the window",      "--pdf",
                                   "print to a file", "print to a file from the preview",
                                   "e-invoice and PDF from the window"};
    for (const char* writer : writers) {
        QTest::addRow("%s, disk full", writer) << writer << 0 << "空き容量が足りません";
        QTest::addRow("%s, a page left", writer) << writer << 4096 << "空き容量が足りません";
    }
    // (The journal is open for appending: a read-only mount over it leaves that open file
    // writable, so the bill in progress fails on a read-only disk when it is written whole.)
    for (const char* writer : {"save", "in progress, on closing", "--pdf", "issuer profile"})
        QTest::addRow("%s, read-only disk", writer) << writer << -1 << "読み込み専用のメディアです";
}

void TestFullDisk::everyWriter()
{
    QFETCH(QString, writer);
    QFETCH(int, leave);
    QFETCH(QString, cause);
    // What is on the disk before: the settings with the issuer and the next number, a bill of
    // 1,000 lines (larger than a page), an earlier PDF.
    saveProfile();
    QVERIFY(IssuerProfile::setNextNumber(41));
    const QString billFile = path(QStringLiteral("files/bill.csv"));
    const QString pdfFile = path(QStringLiteral("files/doc.pdf"));
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(1000, "品"), BillCsv::Form::Csv))).ok());
    QVERIFY(SafeFile::write(pdfFile, QByteArray("%PDF-1.4 an earlier document\n%%EOF\n")).ok());
    const QString target = writer.startsWith(QLatin1String("save"))        ? billFile
                           : writer.startsWith(QLatin1String("in progress")) ? BillStore::standardFileName()
                           : writer == QLatin1String("settings") || writer == QLatin1String("issuer profile")
                               ? SettingsStore::fileName()
                           : writer.startsWith(QLatin1String("e-invoice")) ? path(QStringLiteral("files/doc.xml"))
                                                                          : pdfFile;

    BillForm* bill = nullptr;
    if (writer != QLatin1String("--pdf")) {
        bill = &openBillWithFile(billFile);
        QCOMPARE(bill->model()->rowCount(), 1000);
        QVERIFY(QFileInfo::exists(BillStore::standardFileName()));
        enterCells({"追加", "500", "1", ""}); // over the first line: unsaved in the file; in the journal
        QVERIFY(bill->windowTitle().endsWith(QLatin1String(" *")));
        if (writer.startsWith(QLatin1String("in progress")))
            QVERIFY(QFileInfo::exists(path(QStringLiteral("data/Morvel/meisai.journal"))));
        QVERIFY(setRecipient(*bill, QStringLiteral("株式会社みほん")));
        if (writer.startsWith(QLatin1String("e-invoice"))) {
            // The dialog's fields kept with the bill first (its file dialog cancelled).
            QVERIFY(saveEInvoice(*bill, QString()));
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("files/doc.xml"))));
        }
    }
    {
        // The register of a user who has issued before: there already, as the bill in progress.
        DocumentRegister reg;
        QCOMPARE(reg.open().state, DocumentRegister::Opened::State::Ok);
    }
    const QMap<QString, QByteArray> before = snapshot();
    const qsizetype messagesBefore = messages().size();
    fill(leave);

    auto* bar = bill ? toolkit::find<QLabel>(bill, "SaveBar") : nullptr;
    QString told; // what the user was told
    if (writer == QLatin1String("save")) {
        toolkit::find<QAction>(bill, "uwagaki")->trigger();
    } else if (writer == QLatin1String("save as")) {
        toolkit::testing::answerFileDialogs(billFile);
        toolkit::find<QAction>(bill, "betsumei")->trigger();
    } else if (writer == QLatin1String("in progress, on a change")) {
        // 600 lines pasted at once: one journal entry of several pages.
        QApplication::clipboard()->setText(QString::fromStdString(BillCsv::write(lines(600, "貼"), BillCsv::Form::Tsv)));
        toolkit::find<QAction>(bill, "haritsuke")->trigger();
        QCOMPARE(bill->model()->rowCount(), 1600);
        enterCells({"x"}); // and typing goes on: told once, never in a box
        QVERIFY(bar->isVisible());
        told = bar->text();
    } else if (writer == QLatin1String("in progress, on closing")) {
        // The close is held: the question offers 名前を付けて保存, 保存せずに閉じる and 閉じない
        // (the last, Esc's, answered here), and the window stays with every line typed.
        m_recorder->answers = {2};
        toolkit::find<QAction>(bill, "tojiru")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(toolkit::Instance<BillForm>::existing(), bill);
        QVERIFY(bill->isVisible());
        QCOMPARE(bill->model()->rowCount(), 1000);
        QCOMPARE(bill->model()->index(0, 0).data().toString(), QStringLiteral("追加"));
    } else if (writer == QLatin1String("settings")) {
        // 自動金額記憶 in the main window. Not told (the choices and amounts are saved at every
        // change); kept for this run.
        QCOMPARE(SettingsStore().read(Key::Jidokin), QStringLiteral("0"));
        toolkit::find<QAction>(toolkit::Instance<MainWindow>::existing(), "jidokin")->trigger();
        QCOMPARE(SettingsStore().read(Key::Jidokin), QStringLiteral("1"));
    } else if (writer == QLatin1String("issuer profile")) {
        QVERIFY(inDialog<QDialog>(*bill, "hakkoshasettei", [&](QDialog& dialog) {
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("hakkoshaMei"));
            name->selectAll();
            typeText(name, QStringLiteral("別の名前"));
            pressOk(dialog);
        }));
    } else if (writer == QLatin1String("PDF from the window")) {
        toolkit::testing::answerFileDialogs(pdfFile);
        toolkit::find<QAction>(bill, "pdfhozon")->trigger();
    } else if (writer == QLatin1String("print to a file")) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ran = true;
            dialog->printer()->setOutputFileName(pdfFile);
            dialog->done(QDialog::Accepted);
        });
        toolkit::find<QAction>(bill, "insatsu")->trigger();
        QVERIFY(ran);
    } else if (writer == QLatin1String("print to a file from the preview")) {
        QVERIFY(printFromPreview(*bill, pdfFile));
    } else if (writer == QLatin1String("e-invoice and PDF from the window")) {
        QVERIFY(saveEInvoice(*bill, path(QStringLiteral("files/doc.xml"))));
    } else if (writer == QLatin1String("--pdf")) {
        QCOMPARE(kalvenaPdf(pdfFile, billFile, &told), 1);
    }

    // Every file as it was, byte for byte.
    const QMap<QString, QByteArray> after = snapshot();
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));

    // Told with its cause and the file: in a box for a command, in the bar while typing, on
    // standard error for the command line; the settings alone are kept quietly for the run.
    QList<toolkit::testing::Message> boxes = messages().mid(messagesBefore);
    if (writer == QLatin1String("settings") || writer.startsWith(QLatin1String("in progress, on a")) ||
        writer == QLatin1String("--pdf")) {
        QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes[0].text));
    } else {
        QCOMPARE(boxes.size(), 1);
        told = boxes[0].text;
    }
    if (writer != QLatin1String("settings")) {
        QVERIFY2(told.contains(cause) && told.contains(target), qPrintable(told));
        if (writer.startsWith(QLatin1String("save")))
            QVERIFY2(told.contains(QStringLiteral("名前を付けて保存")), qPrintable(told));
    }
    // The bill keeps its unsaved state; no document took a number.
    if (bill) {
        QVERIFY(bill->model()->unsaved());
        QVERIFY(bill->windowTitle().endsWith(QLatin1String(" *")));
    }
    QCOMPARE(IssuerProfile::nextNumber(), 41LL);
    {
        DocumentRegister reg;
        if (reg.open().state == DocumentRegister::Opened::State::Ok)
            QCOMPARE(reg.count(), 0); // nothing issued; a number taken is kept as 未使用
    }

    // Once there is room again, the same writer works.
    makeRoom();
    if (writer == QLatin1String("save")) {
        toolkit::find<QAction>(bill, "uwagaki")->trigger();
        QVERIFY(!bill->model()->unsaved());
        QVERIFY(snapshot().value(billFile.mid(g_disk.size())).contains("追加"));
    } else if (writer == QLatin1String("in progress, on a change")) {
        enterCells({"y"});
        QCOMPARE(bar->text(), QStringLiteral("明細をまた保存できるようになりました。"));
        const std::optional<QByteArray> kept = BillStore::keptText();
        QVERIFY(kept && kept->contains("貼599") && kept->contains("追加"));
    } else if (writer == QLatin1String("in progress, on closing")) {
        // The close goes through once the bill can be written, with no question.
        const qsizetype asked = messages().size();
        toolkit::find<QAction>(bill, "tojiru")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!toolkit::Instance<BillForm>::existing());
        QCOMPARE(messages().size(), asked);
        // What the last good file and journal held is read at the next opening.
        BillForm& again = openBill();
        QCOMPARE(again.model()->rowCount(), 1000);
        QCOMPARE(again.model()->index(0, 0).data().toString(), QStringLiteral("追加"));
    } else if (writer == QLatin1String("--pdf")) {
        QCOMPARE(kalvenaPdf(pdfFile, billFile, &told), 0);
        QVERIFY(snapshot().value(pdfFile.mid(g_disk.size())).endsWith("%%EOF\n"));
        QCOMPARE(IssuerProfile::nextNumber(), 42LL);
    } else if (writer == QLatin1String("PDF from the window")) {
        toolkit::testing::answerFileDialogs(pdfFile);
        toolkit::find<QAction>(bill, "pdfhozon")->trigger();
        QCOMPARE(IssuerProfile::nextNumber(), 42LL);
    } else if (writer == QLatin1String("print to a file from the preview")) {
        QVERIFY(printFromPreview(*bill, pdfFile));
        QVERIFY(snapshot().value(pdfFile.mid(g_disk.size())).startsWith("%PDF-"));
        QCOMPARE(IssuerProfile::nextNumber(), 42LL);
    } else if (writer == QLatin1String("e-invoice and PDF from the window")) {
        QVERIFY(saveEInvoice(*bill, path(QStringLiteral("files/doc.xml"))));
        QVERIFY(snapshot().value(pdfFile.mid(g_disk.size())).startsWith("%PDF-"));
        QVERIFY(snapshot().value(path(QStringLiteral("files/doc.xml")).mid(g_disk.size())).contains("<cbc:ID>000041</cbc:ID>"));
        QCOMPARE(IssuerProfile::nextNumber(), 42LL);
    }
}

bool TestFullDisk::saveEInvoice(BillForm& bill, const QString& file)
{
    // デジタルインボイスとして保存, both forms: files/doc.xml and files/doc.pdf beside it.
    toolkit::testing::answerFileDialogs(file);
    return inDialog<QDialog>(bill, "einvoicehozon", [](QDialog& dialog) {
        auto* id = dialog.findChild<QLineEdit*>(QStringLiteral("atesakiId"));
        id->selectAll();
        typeText(id, QStringLiteral("0188:3210987654321"));
        dialog.findChild<QComboBox*>(QStringLiteral("keishiki"))->setCurrentIndex(1);
        pressOk(dialog);
    });
}

bool TestFullDisk::printFromPreview(BillForm& bill, const QString& file)
{
    // The preview's print button opens the print dialog; printing to a file is chosen there.
    bool printed = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return preview->reject();
            printed = true;
            dialog->printer()->setOutputFileName(file);
            dialog->done(QDialog::Accepted);
        });
        for (QAction* action : preview->findChildren<QAction*>())
            if (action->text() == QLatin1String("Print") || action->text() == QStringLiteral("印刷")) {
                action->trigger();
                return;
            }
        preview->reject();
    });
    toolkit::find<QAction>(&bill, "insatsupurebyu")->trigger();
    return printed;
}

void TestFullDisk::injectedFailures_data()
{
    // A system call made to fail by libfiu's preload (fiu-run -x), in kalvena --pdf: the
    // bytes are all written, the fsync before the rename fails.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("cause");
    QTest::newRow("fsync fails with an I/O error") << "posix/io/sync/fsync,failinfo=5" << "Input/output error";
    QTest::newRow("fsync fails with no space") << "posix/io/sync/fsync,failinfo=28" << "No space left on device";
}

void TestFullDisk::injectedFailures()
{
    QFETCH(QString, failure);
    QFETCH(QString, cause);
    const QString fiu = QStandardPaths::findExecutable(QStringLiteral("fiu-run"));
    if (fiu.isEmpty())
        QSKIP("fiu-run (fiu-utils) is not installed");
    const QString billFile = path(QStringLiteral("files/bill.csv"));
    const QString pdfFile = path(QStringLiteral("files/doc.pdf"));
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(20, "品"), BillCsv::Form::Csv))).ok());
    const QByteArray old("%PDF-1.4 an earlier document\n%%EOF\n");
    QVERIFY(SafeFile::write(pdfFile, old).ok());
    QVERIFY(IssuerProfile::setNextNumber(41));
    const QByteArray settings = snapshot().value(SettingsStore::fileName().mid(g_disk.size()));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.start(fiu, {QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("enable name=") + failure,
                        QStringLiteral(KALVENA_BINARY), QStringLiteral("--pdf"), pdfFile, billFile});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("cannot write %1: %2").arg(pdfFile, cause)), qPrintable(err));
    const QMap<QString, QByteArray> after = snapshot();
    QCOMPARE(after.value(pdfFile.mid(g_disk.size())), old);
    QCOMPARE(after.value(SettingsStore::fileName().mid(g_disk.size())), settings); // no number used
    QCOMPARE(QDir(path(QStringLiteral("files"))).entryList(QDir::Files).size(), 2); // no temporary file left
}

void TestFullDisk::journalAppendNotSynced_data()
{
    QTest::addColumn<bool>("journalled"); // an entry already in the journal
    QTest::newRow("the journal's first entry") << false;
    QTest::newRow("an entry appended to the journal") << true;
}

// A change of the bill in progress appended to its journal, whose fdatasync fails (libfiu's
// preload, in a program of its own): the save is told it failed, naming the journal and the
// cause, and the bill is not on disk as saved: the journal is as it was (none, or its last
// whole entry) and the bill read back is the one saved before.
void TestFullDisk::journalAppendNotSynced()
{
    QFETCH(bool, journalled);
    const QString fiu = QStandardPaths::findExecutable(QStringLiteral("fiu-run"));
    if (fiu.isEmpty())
        QSKIP("fiu-run (fiu-utils) is not installed");
    const QString bill = path(QStringLiteral("files/meisai.csv"));
    const QString journal = path(QStringLiteral("files/meisai.journal"));
    const auto probe = [&](const QStringList& args, bool failing, QString* out) {
        QProcess process;
        if (failing)
            process.start(fiu, QStringList{QStringLiteral("-x"), QStringLiteral("-c"),
                                           QStringLiteral("enable name=posix/io/sync/fdatasync,failinfo=5"),
                                           QStringLiteral(SETTINGS_PROBE)} + args);
        else
            process.start(QStringLiteral(SETTINGS_PROBE), args);
        if (!process.waitForFinished(60000))
            return -1;
        *out = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    };
    QString out;
    QCOMPARE(probe({QStringLiteral("billadd"), bill, QStringLiteral("りんご")}, false, &out), 0);
    QVERIFY(!QFileInfo::exists(journal));
    if (journalled) {
        QCOMPARE(probe({QStringLiteral("billjournal"), bill, QStringLiteral("みかん")}, false, &out), 0);
        QVERIFY(QFileInfo::exists(journal));
    }
    const QMap<QString, QByteArray> before = snapshot();
    const std::optional<QByteArray> kept = BillStore::keptText(bill);
    QVERIFY(kept);

    QCOMPARE(probe({QStringLiteral("billjournal"), bill, QStringLiteral("ぶどう")}, true, &out), 1);
    QCOMPARE(out, QStringLiteral("failed\n%1\nInput/output error\n").arg(journal));
    QCOMPARE(snapshot(), before);
    QCOMPARE(BillStore::keptText(bill), kept);
    QVERIFY(!QString::fromUtf8(*kept).contains(QStringLiteral("ぶどう")));
}

// Whether a program can be started as `user`: root outside a user namespace (inside one only
// root's own id is mapped).
bool canRunAs(uid_t user)
{
    const passwd* account = ::getpwuid(user);
    if (!account || ::geteuid() != 0)
        return false;
    const gid_t group = account->pw_gid;
    QProcess probe;
    probe.setChildProcessModifier([user, group] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(99);
    });
    probe.start(QStringLiteral("/bin/true"), {});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

int TestFullDisk::kalvena(const QStringList& args, const QString& home, uid_t user, QString* err, const QString& output)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    process.setProcessEnvironment(env);
    if (!output.isEmpty())
        process.setStandardOutputFile(output, QIODevice::Append);
    // The user's group looked up before the fork: the child only makes system calls.
    const passwd* account = user != ::geteuid() ? ::getpwuid(user) : nullptr;
    const gid_t group = account ? account->pw_gid : ::getegid();
    process.setChildProcessModifier([user, group] {
        if (user != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
            ::_exit(99);
    });
    process.start(QStringLiteral(KALVENA_BINARY), args);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1; // hung
    }
    *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestFullDisk::billNotWrittenOver_data()
{
    QTest::addColumn<int>("leave"); // bytes left free on the disk of the bill in progress
    QTest::newRow("disk full") << 0;
    QTest::newRow("a page left: the state fits, the bill does not") << 4096;
}

void TestFullDisk::billNotWrittenOver()
{
    // A bill of one line saved as first.csv, then important.csv of 2,000 lines opened from
    // another disk while the disk of the bill in progress is full; the window closed without
    // keeping it and opened again. Whatever it shows, it never names important.csv beside a bill
    // that is not important.csv's, and Ctrl+S never writes another bill over it.
    QFETCH(int, leave);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString first = other.filePath(QStringLiteral("first.csv"));
    const QString important = other.filePath(QStringLiteral("important.csv"));
    const QByteArray importantBytes = QByteArray::fromStdString(BillCsv::write(lines(2000, "大事"), BillCsv::Form::Csv));
    QVERIFY(SafeFile::write(important, importantBytes).ok());

    BillForm* bill = &openBill();
    enterCells({"一行", "100", "1", ""});
    toolkit::testing::answerFileDialogs(first);
    toolkit::find<QAction>(bill, "betsumei")->trigger();
    QVERIFY(!bill->model()->unsaved());
    const QByteArray firstBytes = snapshotOf(first);
    QVERIFY(firstBytes.contains("一行"));

    fill(leave);
    toolkit::testing::answerFileDialogs(important);
    toolkit::find<QAction>(bill, "hiraku")->trigger();
    QCOMPARE(bill->model()->index(0, 0).data().toString(), QStringLiteral("大事0"));
    auto* bar = toolkit::find<QLabel>(bill, "SaveBar");
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->text().contains(QStringLiteral("空き容量が足りません")), qPrintable(bar->text()));

    // Ctrl+W: the close is held with the question; closed without keeping the bill.
    const qsizetype before = messages().size();
    m_recorder->answers = {1};
    toolkit::find<QAction>(bill, "tojiru")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(messages().size(), before + 1);
    QCOMPARE(messages().last().style, toolkit::kQuestion);
    QVERIFY2(messages().last().text.contains(QStringLiteral("空き容量が足りません")), qPrintable(messages().last().text));
    QVERIFY(!toolkit::Instance<BillForm>::existing());

    // Ctrl+R: the bill kept before, under its own name or under none.
    bill = &openBill();
    QVERIFY2(!bill->windowTitle().contains(QStringLiteral("important.csv")), qPrintable(bill->windowTitle()));
    QCOMPARE(bill->model()->index(0, 0).data().toString(), QStringLiteral("一行"));
    // Ctrl+S: over first.csv (its own bill), or 名前を付けて保存 (cancelled here).
    toolkit::testing::answerFileDialogs(QString());
    toolkit::find<QAction>(bill, "uwagaki")->trigger();
    QCOMPARE(snapshotOf(important), importantBytes);
    QCOMPARE(snapshotOf(first), firstBytes);

    // With room again, the file opened is the window's and the state's together.
    makeRoom();
    m_recorder->answers = {1}; // the bill without a name: not saved
    toolkit::testing::answerFileDialogs(important);
    toolkit::find<QAction>(bill, "hiraku")->trigger();
    QCOMPARE(bill->model()->index(0, 0).data().toString(), QStringLiteral("大事0"));
    toolkit::find<QAction>(bill, "tojiru")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bill = &openBill();
    QCOMPARE(bill->windowTitle(), QStringLiteral("明細計算 - important.csv"));
    QCOMPARE(bill->model()->index(1999, 0).data().toString(), QStringLiteral("大事1999"));
}

void TestFullDisk::billTooLargeToKeep()
{
    // A 4-column CSV just under the 64 MB limit opens, but the bill in progress, with its 金額
    // column, would be over it: said with the limit, kept open in the window, the close held,
    // and the file never written over with another bill. (The bill in progress on a disk with
    // room, not the small one.)
    QTemporaryDir data, other;
    QVERIFY(data.isValid() && other.isValid());
    BillStore::setUserFolder(data.path());
    const QString large = other.filePath(QStringLiteral("large.csv"));
    QByteArray text("品名,単価,数量,税率\n");
    const QByteArray name(70, 'x');
    for (int i = 0; text.size() < BillStore::kMaxBytes - 200; ++i)
        text += name + QByteArray::number(i % 100000) + ",1000,1,10%\n";
    QVERIFY(text.size() <= BillStore::kMaxBytes);
    QVERIFY(SafeFile::write(large, text).ok());

    BillForm* bill = &openBill();
    enterCells({"一行", "100", "1", ""});
    m_recorder->answers = {1}; // the line typed: not saved in a file
    toolkit::testing::answerFileDialogs(large);
    toolkit::find<QAction>(bill, "hiraku")->trigger();
    QVERIFY2(bill->model()->rowCount() > 700000, messages().isEmpty() ? "" : qPrintable(messages().last().text));
    auto* bar = toolkit::find<QLabel>(bill, "SaveBar");
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->text().contains(QStringLiteral("64 MB まで")), qPrintable(bar->text()));
    // Ctrl+W asks, with the limit; 閉じない keeps the window with the bill.
    m_recorder->answers = {2};
    toolkit::find<QAction>(bill, "tojiru")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(toolkit::Instance<BillForm>::existing(), bill);
    QVERIFY2(messages().last().text.contains(QStringLiteral("64 MB まで")), qPrintable(messages().last().text));
    QVERIFY(bill->model()->rowCount() > 700000);
    // Closed without it, and opened again: the bill kept before, never named large.csv.
    m_recorder->answers = {1};
    toolkit::find<QAction>(bill, "tojiru")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!toolkit::Instance<BillForm>::existing());
    bill = &openBill();
    QVERIFY2(!bill->windowTitle().contains(QStringLiteral("large.csv")), qPrintable(bill->windowTitle()));
    QCOMPARE(bill->model()->index(0, 0).data().toString(), QStringLiteral("一行"));
    toolkit::testing::answerFileDialogs(QString());
    toolkit::find<QAction>(bill, "uwagaki")->trigger();
    QVERIFY(snapshotOf(large) == text);
    m_recorder->answers = {1};
    closeAll();
    BillStore::setUserFolder(path(QStringLiteral("data")));
}

void TestFullDisk::quitHeld()
{
    // 終了 in the main window while the bill in progress cannot be written: the same question
    // as closing the bill window; 閉じない keeps the program running with every line.
    BillForm* bill = &openBill();
    enterCells({"残す行", "100", "1", ""});
    QApplication::clipboard()->setText(QString::fromStdString(BillCsv::write(lines(200, "貼"), BillCsv::Form::Tsv)));
    fill(0);
    toolkit::find<QAction>(bill, "haritsuke")->trigger();
    QCOMPARE(bill->model()->rowCount(), 201 + 1);
    MainWindow* main = toolkit::Instance<MainWindow>::existing();
    QVERIFY(main);
    const qsizetype before = messages().size();
    m_recorder->answers = {2};
    toolkit::find<QAction>(main, "end")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(messages().size(), before + 1);
    QVERIFY2(messages().last().text.contains(QStringLiteral("空き容量が足りません")), qPrintable(messages().last().text));
    QCOMPARE(toolkit::Instance<MainWindow>::existing(), main);
    QCOMPARE(toolkit::Instance<BillForm>::existing(), bill);
    QCOMPARE(bill->model()->rowCount(), 202);
    // With room again the end goes through without a word, and the lines are kept.
    makeRoom();
    m_recorder->answers = {};
    toolkit::find<QAction>(main, "end")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(messages().size(), before + 1);
    QVERIFY(!toolkit::Instance<BillForm>::existing());
    const std::optional<QByteArray> kept = BillStore::keptText();
    QVERIFY(kept && kept->contains("貼199") && kept->contains("残す行"));
}

void TestFullDisk::newNameNotSaidUnchanged_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("save as") << "save as";
    QTest::newRow("PDF from the window") << "PDF from the window";
    QTest::newRow("--pdf") << "--pdf";
}

void TestFullDisk::newNameNotSaidUnchanged()
{
    // A full disk and a name that had no file: said that no file was made, never that the file
    // is as it was; and no file left under the name.
    QFETCH(QString, writer);
    saveProfile();
    const QString billFile = path(QStringLiteral("files/bill.csv"));
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(20, "品"), BillCsv::Form::Csv))).ok());
    const QString target = path(writer == QLatin1String("save as") ? QStringLiteral("files/new.csv") : QStringLiteral("files/new.pdf"));
    QString told;
    if (writer == QLatin1String("--pdf")) {
        {
            DocumentRegister reg;
            QCOMPARE(reg.open().state, DocumentRegister::Opened::State::Ok);
        }
        fill(0);
        QCOMPARE(kalvenaPdf(target, billFile, &told), 1);
    } else {
        BillForm& bill = openBillWithFile(billFile);
        QVERIFY(setRecipient(bill, QStringLiteral("株式会社みほん")));
        {
            DocumentRegister reg;
            QCOMPARE(reg.open().state, DocumentRegister::Opened::State::Ok);
        }
        fill(0);
        const qsizetype before = messages().size();
        toolkit::testing::answerFileDialogs(target);
        toolkit::find<QAction>(&bill, writer == QLatin1String("save as") ? "betsumei" : "pdfhozon")->trigger();
        const QString all = QStringList{messages().first().text, messages().last().text}.join(QLatin1String(" | "));
        QVERIFY2(messages().size() == before + 1, qPrintable(all));
        told = messages().last().text;
    }
    QVERIFY2(told.contains(target) && told.contains(QStringLiteral("空き容量が足りません")), qPrintable(told));
    // (The window's register, on the same full disk, may be what fails first: then the document
    // is not issued, which is said without sending the user to another place.)
    QVERIFY2(told.contains(QStringLiteral("ファイルは作っていません")) ||
                 (writer == QLatin1String("PDF from the window") && told.contains(QStringLiteral("書類を発行できません")) &&
                  !told.contains(QStringLiteral("別の場所"))),
             qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("元のまま")) && !told.contains(QStringLiteral("書き換えていません")), qPrintable(told));
    QVERIFY(!QFileInfo::exists(target));
}

void TestFullDisk::pdfWhateverRoom()
{
    // kalvena --pdf with the register and the output on one disk, from no room at all to room
    // for everything: at every step the old PDF is as it was and no number is used, or the new
    // document is written and recorded; a temporary file is never left.
    saveProfile();
    QVERIFY(IssuerProfile::setNextNumber(41));
    const QString billFile = path(QStringLiteral("files/bill.csv"));
    const QString pdfFile = path(QStringLiteral("files/doc.pdf"));
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(20, "品"), BillCsv::Form::Csv))).ok());
    const QByteArray old("%PDF-1.4 an earlier document\n%%EOF\n");
    {
        DocumentRegister reg;
        QCOMPARE(reg.open().state, DocumentRegister::Opened::State::Ok);
    }
    int refused = 0, issued = 0, recordFailed = 0;
    for (int leave = 0; leave <= 2 << 20 && issued < 3; leave += 8192) {
        QVERIFY(SafeFile::write(pdfFile, old).ok());
        // Another bill each time: the same one again would be a reprint, recorded once.
        const QByteArray name = "品" + QByteArray::number(leave) + "-";
        QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(20, name.constData()), BillCsv::Form::Csv))).ok());
        const long long next = IssuerProfile::nextNumber();
        qint64 records = 0;
        {
            DocumentRegister reg;
            QCOMPARE(reg.open().state, DocumentRegister::Opened::State::Ok);
            records = reg.count();
        }
        fill(leave);
        QString err;
        const int status = kalvenaPdf(pdfFile, billFile, &err);
        makeRoom();
        QVERIFY2(status == 0 || status == 1, qPrintable(err));
        const QByteArray now = snapshotOf(pdfFile);
        DocumentRegister reg;
        QCOMPARE(reg.open().state, DocumentRegister::Opened::State::Ok);
        if (status == 1) {
            ++refused;
            QVERIFY2(now == old, qPrintable(QStringLiteral("%1 bytes left: %2").arg(leave).arg(err)));
            QVERIFY2(err.contains(pdfFile), qPrintable(err));
            QCOMPARE(reg.count(), records);
            if (err.contains(QStringLiteral("記録できない")))
                ++recordFailed;
        } else {
            ++issued;
            QVERIFY(now.startsWith("%PDF-") && now != old);
            QCOMPARE(reg.count(), records + 1);
            QCOMPARE(IssuerProfile::nextNumber(), next + 1);
        }
        QCOMPARE(QDir(path(QStringLiteral("files"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    qInfo("refused %d times (%d at the record), issued %d times", refused, recordFailed, issued);
    QVERIFY(recordFailed > 0 && issued > 0);
}

void TestFullDisk::outputNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("told");
    for (bool nobody : {false, true}) {
        const char* who = nobody ? "an ordinary user" : "root";
        QTest::addRow("a character device, %s", who) << "device" << nobody << "ファイルではありません";
        QTest::addRow("a FIFO, %s", who) << "fifo" << nobody << "ファイルではありません";
        QTest::addRow("a folder, %s", who) << "folder" << nobody << "フォルダーです";
        QTest::addRow("a dangling symlink, %s", who) << "dangling" << nobody << "リンク先のファイルがありません";
        QTest::addRow("a symlink to a device, %s", who) << "link to device" << nobody << "リンク先がファイルではありません";
        QTest::addRow("a symlink to another user's file, %s", who) << "foreign link" << nobody
                                                                   << "ほかの利用者のファイルへのリンクです";
    }
}

void TestFullDisk::outputNotAFile()
{
    // Device nodes the test makes in its own folder, never the system's /dev/null or /dev/full:
    // a regression would replace them with a file.
    QFETCH(QString, kind);
    QFETCH(bool, asNobody);
    QFETCH(QString, told);
    const passwd* nobody = ::getpwnam("nobody");
    if (asNobody && (!nobody || !canRunAs(nobody->pw_uid)))
        QSKIP("running as another user needs root (outside a user namespace) and the user nobody");
    const uid_t user = asNobody ? nobody->pw_uid : ::geteuid();
    const QString home = path(QStringLiteral("home"));
    for (const char* sub : {"", "/config", "/data"}) {
        QVERIFY(QDir().mkpath(home + QLatin1String(sub)));
        if (asNobody)
            QVERIFY(::chown(QFile::encodeName(home + QLatin1String(sub)).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    const QString billFile = home + QStringLiteral("/bill.csv");
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(5, "品"), BillCsv::Form::Csv))).ok());
    const QString out = home + QStringLiteral("/out.pdf");
    const QByteArray outName = QFile::encodeName(out);
    const QString device = home + QStringLiteral("/full");
    const auto makeDevice = [&] {
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
            return false;
        return ::chmod(QFile::encodeName(device).constData(), 0666) == 0;
    };
    const QString foreign = home + QStringLiteral("/others.pdf");
    if (kind == QLatin1String("device")) {
        if (!makeDevice())
            QSKIP("mknod needs root outside a user namespace");
        QVERIFY(QFile::rename(device, out));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(outName.constData(), 0666) == 0);
        QVERIFY(::chmod(outName.constData(), 0666) == 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(out));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(home + QStringLiteral("/gone.pdf"), out));
    } else if (kind == QLatin1String("link to device")) {
        if (!makeDevice())
            QSKIP("mknod needs root outside a user namespace");
        QVERIFY(QFile::link(device, out));
    } else if (kind == QLatin1String("foreign link")) {
        // Root's link to nobody's file, or nobody's to root's.
        QVERIFY(SafeFile::write(foreign, QByteArray("%PDF-1.4 another's\n%%EOF\n")).ok());
        if (!asNobody && (!nobody || ::chown(QFile::encodeName(foreign).constData(), nobody->pw_uid, nobody->pw_gid) != 0))
            QSKIP("another user's file needs root outside a user namespace, and the user nobody");
        QVERIFY(::chmod(QFile::encodeName(foreign).constData(), 0666) == 0);
        QVERIFY(QFile::link(foreign, out));
    }
    struct stat before {};
    QVERIFY(::lstat(outName.constData(), &before) == 0);
    const QByteArray foreignBefore = snapshotOf(foreign);

    QString err;
    QCOMPARE(kalvena({QStringLiteral("--pdf"), out, billFile}, home, user, &err), 1);
    QVERIFY2(err.contains(out) && err.contains(told), qPrintable(err));
    // The name is what it was, and no number was taken.
    struct stat after {};
    QVERIFY(::lstat(outName.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(snapshotOf(foreign), foreignBefore);
    QVERIFY2(!err.contains(QStringLiteral("番号")), qPrintable(err));
    QStringList left = QDir(home).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')) == false; });
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' ')))); // no temporary file beside it
    {
        // Nothing recorded nor taken: the register lists no document.
        QString listed;
        QCOMPARE(kalvena({QStringLiteral("--register")}, home, user, &listed, home + QStringLiteral("/list.txt")), 0);
        QFile listFile(home + QStringLiteral("/list.txt"));
        QVERIFY(listFile.open(QIODevice::ReadOnly));
        QVERIFY2(!listFile.readAll().contains("000001"), "a document was recorded");
        QFile::remove(home + QStringLiteral("/list.txt"));
    }
}

void TestFullDisk::standardOutputChecked_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("device"); // a full device node of the test's own, else a file on the full disk
    const QList<QPair<const char*, QStringList>> commands{
        {"--register", {QStringLiteral("--register")}},
        {"--register --csv", {QStringLiteral("--register"), QStringLiteral("--csv")}},
        {"--help", {QStringLiteral("--help")}},
        {"--version", {QStringLiteral("--version")}},
        {"--pdf -", {QStringLiteral("--pdf"), QStringLiteral("-"), QStringLiteral("BILL")}}};
    for (const auto& [name, args] : commands) {
        QTest::addRow("%s > a full device", name) << args << true;
        QTest::addRow("%s > a file on a full disk", name) << args << false;
    }
}

void TestFullDisk::standardOutputChecked()
{
    // Every write to standard output checked: exit status 1 and the cause on standard error,
    // and for a document, no number used. Settings and register on another disk.
    QFETCH(QStringList, args);
    QFETCH(bool, device);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))) && QDir().mkpath(home.filePath(QStringLiteral("data"))));
    const QString billFile = home.filePath(QStringLiteral("bill.csv"));
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(30, "品"), BillCsv::Form::Csv))).ok());
    // Another bill for the document: the first one's again would be a reprint, taking no number.
    const QString otherBill = home.filePath(QStringLiteral("other.csv"));
    QVERIFY(SafeFile::write(otherBill, QByteArray::fromStdString(BillCsv::write(lines(31, "別"), BillCsv::Form::Csv))).ok());
    args.replaceInStrings(QStringLiteral("BILL"), otherBill);
    QString err;
    // A document issued before: the register's list and CSV have a row to write.
    QCOMPARE(kalvena({QStringLiteral("--pdf"), home.filePath(QStringLiteral("first.pdf")), billFile}, home.path(), ::geteuid(), &err), 0);
    const QString out = path(QStringLiteral("out"));
    if (device) {
        if (::mknod(QFile::encodeName(out).constData(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
            QSKIP("mknod needs root outside a user namespace");
    } else {
        QVERIFY(SafeFile::write(out, QByteArray()).ok());
        fill(0);
    }
    QCOMPARE(kalvena(args, home.path(), ::geteuid(), &err, out), 1);
    QVERIFY2(err.contains(QStringLiteral("kalvena: 標準出力に書けません: 空き容量が足りません")), qPrintable(err));
    makeRoom();
    if (args.first() == QLatin1String("--pdf")) {
        // The document was not recorded: the register lists the first one only.
        QString listed;
        const QString list = home.filePath(QStringLiteral("list.txt"));
        QCOMPARE(kalvena({QStringLiteral("--register")}, home.path(), ::geteuid(), &listed, list), 0);
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("\n1\t") && !text.contains("\n2\t請求書"), text.constData());
        QVERIFY2(text.contains("未使用"), text.constData()); // number 2, with the reason
    }
}

void TestFullDisk::settingsNotIssuedFrom_data()
{
    QTest::addColumn<QString>("settings"); // how the settings file is spoilt
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::newRow("unreadable, at the first issue (an ordinary user)") << "unreadable" << 1 << "読み込みが許可されていません";
    QTest::newRow("a folder in its place") << "folder" << 1 << "ファイルではありません";
    QTest::newRow("TsugiBango 1e15") << "1e15" << 1 << "TsugiBango）「1e15」は使えません";
    QTest::newRow("TsugiBango 10^15") << "1000000000000000" << 1 << "「1000000000000000」は使えません";
    QTest::newRow("UTF-16LE without a mark") << "utf16" << 0 << "";
    QTest::newRow("UTF-16LE without a mark, cut off") << "utf16 cut" << 1 << "文字コードが読めません";
}

void TestFullDisk::settingsNotIssuedFrom()
{
    // kalvena --pdf with settings it cannot take the issuer and the number from: refused with the
    // reason, before the register takes anything over, and the settings file as it was; one it
    // can read converted is issued from and saved whole in UTF-8.
    QFETCH(QString, settings);
    QFETCH(int, status);
    QFETCH(QString, told);
    const passwd* nobody = ::getpwnam("nobody");
    const bool asNobody = settings == QLatin1String("unreadable");
    if (asNobody && (!nobody || !canRunAs(nobody->pw_uid)))
        QSKIP("an unreadable file needs another user than root: run as root (outside a user namespace), with the user nobody");
    const QString home = path(QStringLiteral("home"));
    const QString conf = home + QStringLiteral("/config/Morvel/Morvel.conf");
    QVERIFY(QDir().mkpath(home + QStringLiteral("/config/Morvel")) && QDir().mkpath(home + QStringLiteral("/data")));
    const QByteArray utf8 = QStringLiteral("[Setting]\nHakkoshaMei=かるべな商店\nTorokuBango=T7000012050002\nTsugiBango=%1\n")
                                .arg(settings.startsWith(QLatin1String("1")) ? settings : QStringLiteral("41"))
                                .toUtf8();
    QByteArray bytes = utf8;
    if (settings.startsWith(QLatin1String("utf16"))) {
        QStringEncoder encode(QStringConverter::Utf16LE); // no mark
        bytes = encode(QString::fromUtf8(utf8));
        if (settings.endsWith(QLatin1String("cut")))
            bytes.chop(1);
    }
    if (settings == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(conf));
    else
        QVERIFY(SafeFile::write(conf, bytes).ok());
    if (asNobody) {
        for (const QString& name : {home, home + QStringLiteral("/config"), home + QStringLiteral("/config/Morvel"),
                                    home + QStringLiteral("/data"), conf})
            QVERIFY(::chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(conf).constData(), 0) == 0);
    }
    const QString billFile = home + QStringLiteral("/bill.csv");
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(3, "品"), BillCsv::Form::Csv))).ok());
    const QString out = home + QStringLiteral("/out.pdf");
    QString err;
    QCOMPARE(kalvena({QStringLiteral("--pdf"), out, billFile}, home, asNobody ? nobody->pw_uid : ::geteuid(), &err), status);
    const QString registerFile = home + QStringLiteral("/data/Morvel/hakkozumi.sqlite");
    if (status != 0) {
        QVERIFY2(err.contains(told) && err.contains(out), qPrintable(err));
        QVERIFY(!QFileInfo::exists(out));
        if (settings != QLatin1String("folder"))
            QCOMPARE(snapshotOf(conf), bytes); // never reset nor rewritten (root reads the unreadable one)
        QVERIFY2(!QFileInfo::exists(registerFile), "the register took over the settings it could not read");
        return;
    }
    // Read converted: the issuer's name and number 41; the file saved whole in UTF-8.
    const QByteArray after = snapshotOf(conf);
    QVERIFY2(!after.contains('\0') && after.contains("HakkoshaMei=かるべな商店") && after.contains("TsugiBango=42"),
             after.constData());
    const QString list = home + QStringLiteral("/list.txt");
    QString listed;
    QCOMPARE(kalvena({QStringLiteral("--register")}, home, ::geteuid(), &listed, list), 0);
    QVERIFY2(snapshotOf(list).contains("\n41\t"), snapshotOf(list).constData());
}

void TestFullDisk::windowNotIssuedFrom()
{
    // PDF として保存 with a next number a hand edit made absurd: refused, saying which setting,
    // without sending the user to another place, and the number is never reset.
    saveProfile();
    QVERIFY(SettingsStore().save(Key::TsugiBango, QStringLiteral("1e15")));
    const QString billFile = path(QStringLiteral("files/bill.csv"));
    QVERIFY(SafeFile::write(billFile, QByteArray::fromStdString(BillCsv::write(lines(5, "品"), BillCsv::Form::Csv))).ok());
    BillForm& bill = openBillWithFile(billFile);
    QVERIFY(setRecipient(bill, QStringLiteral("株式会社みほん")));
    const QString pdfFile = path(QStringLiteral("files/doc.pdf"));
    const qsizetype before = messages().size();
    toolkit::testing::answerFileDialogs(pdfFile);
    toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
    QCOMPARE(messages().size(), before + 1);
    const QString told = messages().last().text;
    QVERIFY2(told.contains(QStringLiteral("書類を発行できません")) && told.contains(QStringLiteral("TsugiBango")) &&
                 told.contains(QStringLiteral("1e15")) && !told.contains(QStringLiteral("別の場所")),
             qPrintable(told));
    QVERIFY(!QFileInfo::exists(pdfFile));
    QCOMPARE(SettingsStore().read(Key::TsugiBango), QStringLiteral("1e15"));
    // Set right, the next document has the number set.
    QVERIFY(SettingsStore().save(Key::TsugiBango, QStringLiteral("41")));
    toolkit::testing::answerFileDialogs(pdfFile);
    toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
    QCOMPARE(messages().size(), before + 1);
    QVERIFY(QFileInfo::exists(pdfFile));
    DocumentRegister reg;
    QCOMPARE(reg.open().state, DocumentRegister::Opened::State::Ok);
    const std::vector<DocumentRegister::Row> rows = reg.search({});
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0].number, 41LL);
}

int main(int argc, char** argv)
{
    // Before Qt starts any thread: a user namespace can only be entered by a single thread.
    if (const QString refused = enterPrivateDisk(); !refused.isEmpty()) {
        std::fprintf(stderr, "skipped: %s\n", qPrintable(refused));
        return 77;
    }
    int status;
    {
        QApplication app(argc, argv);
        TestFullDisk test;
        status = QTest::qExec(&test, argc, argv);
    }
    leaveDisk();
    return status;
}

#include "tst_fulldisk.moc"
