/*
 * Lists issued documents from a register and acts on the chosen one. search() turns the key fields
 * into a query, opens a new DocumentRegister and hands both to RegisterModel, which keeps the
 * register so that it can fetch further pages for the view. The record buttons follow the table's
 * current row; their handlers work on a copy of that row from chosen(), and those that need the
 * PDF get it through keptCopy(). Cancelling a record and changing the register's location both end
 * in search(), which reads the list again. The CSV export repeats the model's query without its
 * page limit.
 */
#include "RegisterForm.h"

#include "Accessible.h"
#include "FileDialog.h"
#include "Issuing.h"
#include "MessageBox.h"
#include "SettingsStore.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

namespace RegisterText {
constexpr char kTitle[] = "エラー";
constexpr toolkit::MessageText kBadDate{"「%1」は日付として読めません。2026-12-01 の形で入力してください。",
                                        toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kBadAmount{"「%1」は円の金額として読めません。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCopyDamaged{"この書類の控えを読めません（%1）。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSave{"「%1」に保存できません。\n%2", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotPrint{"印刷できませんでした。\n%1", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotShow{"控えを開けるアプリがありません。控えは「%1」にあります。", toolkit::kExclamation,
                                           kTitle};
constexpr toolkit::MessageText kCannotCancel{"取り消せません。\n%1", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kNoReason{"取消の理由を入力してください。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotConnect{"台帳を「%1」に置けません。\n%2", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSaveSetting{"設定を保存できません。", toolkit::kExclamation, kTitle};
} // namespace RegisterText

// In the order of the model's column constants; headerData() indexes this array by section up to
// kColumns, so the two must change together.
constexpr const char* kHeaders[] = {"番号", "種類", "発行日", "取引年月日", "宛名", "合計", "消費税 10%", "消費税 8%", "状態"};
// These fill the kind filter, and the chosen text itself becomes the query's kind, so rewording an
// entry changes what is searched for.
constexpr const char* kKinds[] = {"請求書", "領収書", "適格簡易請求書", "納品書"};

// Formats a whole number with digit grouping and the sign before the yen mark: "-1234567" becomes
// "-¥1,234,567". Text that is not a whole number is kept as it is behind a ¥, and empty text stays
// empty, so a missing amount does not look like zero.
QString yen(const QString& plain)
{
    bool ok = false;
    const long long value = plain.toLongLong(&ok);
    if (!ok)
        return plain.isEmpty() ? QString() : QStringLiteral("¥") + plain;
    const QString digits = QLocale(QLocale::Japanese, QLocale::Japan).toString(value < 0 ? -value : value);
    return (value < 0 ? QStringLiteral("-¥") : QStringLiteral("¥")) + digits;
}

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy年M月d日")) : QString(); }

QLineEdit* field(const QString& name, const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    return edit;
}

QLabel* label(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

} // namespace

RegisterModel::~RegisterModel() = default;

// Takes over the register and keeps it for fetchMore(). The result is the number of records that
// match, which can be larger than the number of rows loaded, as only the first page is read here.
qint64 RegisterModel::setQuery(std::unique_ptr<DocumentRegister> reg, const DocumentRegister::Query& query)
{
    beginResetModel();
    m_reg = std::move(reg);
    m_query = query;
    // The caller's paging is discarded: the count must cover the whole result, and the first page
    // must start at its beginning.
    m_query.before.reset();
    m_query.limit = kPage;
    m_found = m_reg->count(m_query);
    m_rows = m_reg->search(m_query);
    endResetModel();
    return m_found;
}

void RegisterModel::clear()
{
    // Dropping the register along with the rows also makes canFetchMore() false, so the view asks
    // for nothing until the next setQuery().
    beginResetModel();
    m_reg.reset();
    m_rows.clear();
    m_found = 0;
    endResetModel();
}

bool RegisterModel::canFetchMore(const QModelIndex& parent) const
{
    // More is available while fewer rows are loaded than were counted. The test of m_reg covers
    // the time before the first query and after clear().
    return !parent.isValid() && m_reg && static_cast<qint64>(m_rows.size()) < m_found;
}

void RegisterModel::fetchMore(const QModelIndex& parent)
{
    // The check for empty rows protects back() below, which is undefined on an empty vector. It
    // matters when records were counted but the first page came back empty.
    if (!canFetchMore(parent) || m_rows.empty())
        return;
    DocumentRegister::Query next = m_query;
    // The next page is asked for by the id of the last row held, not by an offset; m_query itself
    // stays without a start, so query() still describes the whole search.
    next.before = m_rows.back().id;
    std::vector<DocumentRegister::Row> more = m_reg->search(next);
    if (more.empty()) {
        // With the count lowered to the rows held, canFetchMore() turns false and the view stops
        // asking.
        m_found = static_cast<qint64>(m_rows.size()); // fewer than counted: a record is never removed, but stop
        return;
    }
    // Views must be told before the vector grows, and the last position is inclusive: 100 rows
    // held and 50 more gives 100 to 149.
    beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(more.size()) - 1);
    for (DocumentRegister::Row& row : more)
        m_rows.push_back(std::move(row));
    endInsertRows();
}

int RegisterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RegisterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant RegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DocumentRegister::Row& r = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) {
        // The number column is aligned right along with the three amounts; the other columns are
        // aligned left.
        const bool amount = index.column() == kGokei || index.column() == kZei10 || index.column() == kZei8 ||
                            index.column() == kBango;
        return QVariant::fromValue(Qt::AlignVCenter | (amount ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case kBango:
        // The table leaves out the first four characters of the number's text; the cancel prompt
        // and the print title use it whole.
        return QString::fromStdString(Invoice::numberText(r.number)).mid(4);
    case kShurui:
        return r.kind;
    case kHakkobi:
        return dateText(r.issued);
    case kTorihikibi:
        // A deal on a single day has no valid end date and shows just the one date, without 〜.
        return dateText(r.dealFrom) + (r.dealTo.isValid() ? QStringLiteral("〜") + dateText(r.dealTo) : QString());
    case kAtena:
        return r.recipient;
    case kGokei:
        return yen(r.total);
    case kZei10:
        return yen(r.standardTax);
    case kZei8:
        return yen(r.reducedTax);
    case kJotai:
        return DocumentRegister::stateText(r);
    }
    return {};
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return QString::fromUtf8(kHeaders[section]);
}

// The callback receives the record to correct and may be empty. The order in the body matters: the
// table gets its model before its selection model is connected, and the first search() comes last
// because it uses the fields, the model, the result label and the buttons.
RegisterForm::RegisterForm(std::function<void(const DocumentRegister::Row&)> correct, QWidget* parent)
    : QWidget(parent, Qt::Window), m_correct(std::move(correct))
{
    toolkit::useAccessibleInterfaces();
    setObjectName(QStringLiteral("hakkozumi"));
    showWhere();
    setAttribute(Qt::WA_DeleteOnClose);

    m_from = field(QStringLiteral("torihikiKara"), QStringLiteral("2026-12-01"));
    m_to = field(QStringLiteral("torihikiMade"), QStringLiteral("2026-12-31"));
    m_min = field(QStringLiteral("kingakuKara"), QStringLiteral("0"));
    m_max = field(QStringLiteral("kingakuMade"), QString());
    m_who = field(QStringLiteral("torihikisaki"), QStringLiteral("名前の一部"));
    // Longer than any name or key; a pasted page is cut here rather than searched for.
    for (QLineEdit* edit : {m_from, m_to, m_min, m_max})
        edit->setMaxLength(40);
    m_who->setMaxLength(200);
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("shurui"));
    // Position 0 means no filter on the kind; search() tests for that position, so this entry must
    // stay first.
    m_kind->addItem(QStringLiteral("すべて"));
    for (const char* kind : kKinds)
        m_kind->addItem(QString::fromUtf8(kind));
    m_search = new QPushButton(QStringLiteral("検索(&S)"));
    m_search->setObjectName(QStringLiteral("kensaku"));
    m_search->setDefault(true);
    m_search->setAutoDefault(true);

    auto* keys = new QGridLayout;
    keys->addWidget(label(QStringLiteral("取引年月日(&D)"), m_from), 0, 0);
    keys->addWidget(m_from, 0, 1);
    keys->addWidget(new QLabel(QStringLiteral("〜")), 0, 2);
    keys->addWidget(m_to, 0, 3);
    keys->addWidget(label(QStringLiteral("金額(&M)"), m_min), 1, 0);
    keys->addWidget(m_min, 1, 1);
    keys->addWidget(new QLabel(QStringLiteral("〜")), 1, 2);
    keys->addWidget(m_max, 1, 3);
    keys->addWidget(label(QStringLiteral("取引先(&W)"), m_who), 0, 4);
    keys->addWidget(m_who, 0, 5);
    keys->addWidget(label(QStringLiteral("種類(&K)"), m_kind), 1, 4);
    keys->addWidget(m_kind, 1, 5);
    keys->addWidget(m_search, 0, 6, 2, 1);
    // The ends of the ranges by name, for assistive technology; the 〜 shows them.
    m_from->setAccessibleName(QStringLiteral("取引年月日から"));
    m_to->setAccessibleName(QStringLiteral("取引年月日まで"));
    m_min->setAccessibleName(QStringLiteral("金額から"));
    m_max->setAccessibleName(QStringLiteral("金額まで"));
    m_who->setAccessibleName(QStringLiteral("取引先"));
    m_kind->setAccessibleName(QStringLiteral("種類"));
    m_search->setAccessibleName(QStringLiteral("検索"));

    m_model = new RegisterModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("ichiran"));
    m_table->setAccessibleName(QStringLiteral("発行済み書類"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAlternatingRowColors(true);

    m_found = new QLabel;
    m_found->setObjectName(QStringLiteral("kensu"));

    auto* buttons = new QHBoxLayout;
    // Makes one button of the bottom row. The accessible name drops the access key and the
    // trailing dots, so 控えを保存(&A)... is read as 控えを保存. Buttons made with record set to true join
    // m_recordButtons and are enabled only while a row is current.
    const auto button = [&](const char* name, const char* caption, void (RegisterForm::*handler)(), bool record) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(name));
        // Read as its words, without the access key's letter and the dots of a dialog.
        b->setAccessibleName(b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|\\.\\.\\.$"))));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        if (record)
            m_recordButtons << b;
        return b;
    };
    button("hiraku", "開く(&O)", &RegisterForm::openCopy, true);
    button("hikaeHozon", "控えを保存(&A)...", &RegisterForm::saveCopy, true);
    button("saiinsatsu", "再印刷(&P)...", &RegisterForm::reprint, true);
    button("teisei", "訂正(&C)", &RegisterForm::correct, true);
    button("torikeshi", "取消(&X)...", &RegisterForm::cancelRecord, true);
    buttons->addStretch();
    button("csvKakidashi", "CSV 書き出し(&E)...", &RegisterForm::exportCsv, false);
    button("daichoSetsuzoku", "台帳の場所(&L)...", &RegisterForm::chooseServer, false);
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("tojiru"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_found);
    layout->addLayout(buttons);

    connect(m_search, &QPushButton::clicked, this, &RegisterForm::search);
    for (QLineEdit* edit : {m_from, m_to, m_min, m_max, m_who})
        connect(edit, &QLineEdit::returnPressed, this, &RegisterForm::search);
    connect(m_table, &QTableView::activated, this, &RegisterForm::openCopy);
    // A model reset clears the current row without a currentRowChanged signal, so the buttons
    // would stay enabled after a new search if this signal were not connected too.
    connect(m_model, &QAbstractItemModel::modelReset, this, &RegisterForm::showChosen);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RegisterForm::showChosen);
    resize(900, 480);
    search();
}

// True means the list was read. A key that cannot be read stops the search before the model is
// touched, so the former list stays; a register that cannot be opened empties it.
bool RegisterForm::search()
{
    DocumentRegister::Query query;
    // Each field is paired with the end of the range it fills. A blank field leaves its optional
    // unset, which keeps the range open on that side.
    for (auto [edit, into] : {std::pair{m_from, &query.from}, std::pair{m_to, &query.to}}) {
        if (edit->text().trimmed().isEmpty())
            continue;
        *into = DocumentRegister::readDate(edit->text());
        if (!*into) {
            toolkit::msgBox(this, RegisterText::kBadDate, {edit->text()});
            // Puts the user back in the field that was refused. The fields are checked in order,
            // so one message appears at a time.
            edit->setFocus();
            return false;
        }
    }
    for (auto [edit, into] : {std::pair{m_min, &query.min}, std::pair{m_max, &query.max}}) {
        if (edit->text().trimmed().isEmpty())
            continue;
        *into = DocumentRegister::readYen(edit->text());
        if (!*into) {
            toolkit::msgBox(this, RegisterText::kBadAmount, {edit->text()});
            edit->setFocus();
            return false;
        }
    }
    query.who = m_who->text();
    query.kind = m_kind->currentIndex() > 0 ? m_kind->currentText() : QString();
    // A new register for each search, which the model takes over below; a location changed since
    // the last search is thus picked up.
    auto reg = std::make_unique<DocumentRegister>();
    showWhere(); // the register in use, which 台帳の場所 may have changed
    if (const QString problem = issuing::openProblem(*reg); !problem.isEmpty()) {
        // Rows from an earlier search would otherwise stand above a message that says the register
        // cannot be opened.
        m_model->clear();
        m_found->setText(problem);
        return false;
    }
    // The gaps and the findings must be fetched here, because reg is moved into the model below
    // and is null after that.
    const std::vector<DocumentRegister::Gap> gaps = reg->gaps();
    // What the register's check found comes first: the list may not be what was issued.
    const QStringList findings = reg->findings();
    QString found = QStringLiteral("%1 件").arg(m_model->setQuery(std::move(reg), query));
    // Counting and searching report a failure through the problem text, not the returned number,
    // so it is checked before that number is shown.
    if (const QString problem = m_model->problem(); !problem.isEmpty()) {
        m_found->setText(QStringLiteral("検索できません（%1）").arg(problem));
        return false;
    }
    // The gaps follow the count in brackets and the findings are put in front of it, giving
    // findings, count, missing numbers. The gaps are those of the whole register, whatever the
    // search keys are.
    if (!gaps.empty()) {
        QStringList numbers;
        for (const DocumentRegister::Gap& gap : gaps)
            numbers << QStringLiteral("%1 %2").arg(gap.number).arg(gap.state);
        found += QStringLiteral("（記録のない番号: %1）").arg(numbers.join(QStringLiteral("、")));
    }
    if (!findings.isEmpty())
        found = QStringLiteral("台帳の検査で見つかったこと: %1。").arg(findings.join(QStringLiteral("、"))) + found;
    m_found->setText(found);
    return true;
}

void RegisterForm::showWhere()
{
    setWindowTitle(QStringLiteral("発行済み書類 — ") + DocumentRegister().where());
}

// Runs when the current row changes and when the model is reset; these two cover each way a row
// can be gained or lost here.
void RegisterForm::showChosen()
{
    const bool any = m_table->currentIndex().isValid();
    for (QPushButton* b : m_recordButtons)
        b->setEnabled(any);
}

// Returns a copy, so a handler can go on using the record while a dialog is open or after search()
// has replaced the rows. The view's row number indexes rows() directly because no sorting or
// filtering model stands between them.
std::optional<DocumentRegister::Row> RegisterForm::chosen()
{
    const QModelIndex at = m_table->currentIndex();
    if (!at.isValid())
        return std::nullopt;
    return m_model->rows()[static_cast<std::size_t>(at.row())];
}

// Has already told the user when it returns nothing, so callers just stop.
std::optional<QByteArray> RegisterForm::keptCopy(const DocumentRegister::Row& row)
{
    DocumentRegister reg;
    const std::optional<QByteArray> bytes = reg.pdf(row.id);
    if (!bytes)
        toolkit::msgBox(this, RegisterText::kCopyDamaged, {reg.problem()});
    return bytes;
}

void RegisterForm::openCopy()
{
    const auto row = chosen();
    // No chosen row and an unreadable copy both end as empty bytes; past the check below, row is
    // known to hold a value.
    const std::optional<QByteArray> bytes = row ? keptCopy(*row) : std::nullopt;
    if (!bytes)
        return;
    // A copy for the viewer in the user's runtime folder, which only the user can read.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The number is padded to six digits, so 42 gives 000042. Opening the same document again
    // writes to the same name instead of adding another file.
    const QString file = folder + QStringLiteral("/kalvena-%1-%2.pdf").arg(row->kind).arg(row->number, 6, 10, QLatin1Char('0'));
    if (const QString problem = issuing::writeWhole(file, *bytes); !problem.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {file, problem});
        return;
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        toolkit::msgBox(this, RegisterText::kCannotShow, {file});
}

void RegisterForm::saveCopy()
{
    const auto row = chosen();
    const std::optional<QByteArray> bytes = row ? keptCopy(*row) : std::nullopt;
    if (!bytes)
        return;
    const QString suggested = row->kind + QStringLiteral("-%1.pdf").arg(row->number, 6, 10, QLatin1Char('0'));
    QString name = toolkit::saveFileName(this, QStringLiteral("控えを保存"), suggested, QStringLiteral("PDF ファイル (*.pdf)"));
    if (name.isEmpty())
        return;
    // Only a name without a suffix gets one: "copy" becomes "copy.pdf", while "copy.txt" is kept
    // as typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    if (const QString problem = issuing::writeWhole(name, *bytes); !problem.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {name, problem});
        return;
    }
    toolkit::rememberFolder(name);
}

void RegisterForm::reprint()
{
    const auto row = chosen();
    const std::optional<QByteArray> bytes = row ? keptCopy(*row) : std::nullopt;
    if (!bytes)
        return;
    // Nothing is painted on this printer. It only carries the dialog's choices, of which the
    // printer's name and the number of copies are passed on to lp.
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("再印刷"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The kept PDF itself goes to the print system, so the paper is the document as issued.
    QProcess lp;
    // The arguments go to lp as a list, without a shell, so spaces in a printer's name need no
    // quoting. "--" ends the options and "-" makes lp read the document from standard input.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), printer.printerName(), QStringLiteral("-n"),
                                    QString::number(std::max(1, printer.copyCount())), QStringLiteral("-t"),
                                    row->kind + QLatin1Char(' ') + QString::fromStdString(Invoice::numberText(row->number)),
                                    QStringLiteral("--"), QStringLiteral("-")});
    if (!lp.waitForStarted(10000)) {
        toolkit::msgBox(this, RegisterText::kCannotPrint, {lp.errorString()});
        return;
    }
    lp.write(*bytes);
    // Closing the channel is what tells lp that the document is complete; without it lp would go
    // on waiting for input. The waits here block the window, for up to 10 seconds at the start and
    // 60 at the end.
    lp.closeWriteChannel();
    const bool finished = lp.waitForFinished(60000);
    if (finished && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0)
        return;
    // The print system's own words; where it said none, what became of lp.
    QString why = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
    // The order of the tests matters: the exit status means something only once lp has finished,
    // and the exit code only after a normal exit.
    if (why.isEmpty())
        why = !finished ? QStringLiteral("印刷システムが応答しません")
              : lp.exitStatus() != QProcess::NormalExit ? QStringLiteral("lp が途中で終わりました")
                                                         : QStringLiteral("lp が終了コード %1 で終わりました").arg(lp.exitCode());
    toolkit::msgBox(this, RegisterText::kCannotPrint, {why});
}

void RegisterForm::correct()
{
    // The record is read again by its id, and that one rather than the table's row goes to the
    // callback. An empty callback is checked for because calling it would throw.
    if (const auto row = chosen(); row && m_correct) {
        DocumentRegister reg;
        if (const auto whole = reg.row(row->id))
            m_correct(*whole);
    }
}

void RegisterForm::cancelRecord()
{
    const auto row = chosen();
    if (!row)
        return;
    bool ok = false;
    const QString reason =
        QInputDialog::getText(this, QStringLiteral("取消"),
                              QStringLiteral("%1 %2 を取り消す理由:").arg(row->kind, QString::fromStdString(Invoice::numberText(row->number))),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    // getText() returns an empty string both when the user cancels and when nothing was typed; ok
    // tells them apart, so cancelling is silent and an empty reason gets a message. The trimming
    // makes a reason of spaces count as empty.
    if (!ok)
        return;
    if (reason.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kNoReason);
        return;
    }
    DocumentRegister reg;
    if (!reg.cancel(row->id, reason)) {
        toolkit::msgBox(this, RegisterText::kCannotCancel, {reg.problem()});
        return;
    }
    // Taken before search(), since the reset clears the current row.
    const int at = m_table->currentIndex().row();
    search();
    // Keeps the user near the same place. If row 7 was current and 5 rows are loaded now, row 4
    // becomes current; with no rows the index is invalid and nothing is chosen.
    m_table->setCurrentIndex(m_model->index(std::min(at, m_model->rowCount() - 1), 0));
}

void RegisterForm::exportCsv()
{
    QString name = toolkit::saveFileName(this, QStringLiteral("CSV 書き出し"), QStringLiteral("発行済み書類.csv"),
                                         QStringLiteral("CSV ファイル (*.csv)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    // Every record the search found, not only those read into the table so far.
    DocumentRegister reg;
    // This is the query of the last search that reached the model, so keys typed since then do not
    // affect the file.
    DocumentRegister::Query all = m_model->query();
    all.limit = 0;
    const std::vector<DocumentRegister::Row> rows = reg.search(all);
    // And the numbers without a record: all of them for the whole register, else those among
    // the records found.
    const bool everything = !all.from && !all.to && !all.min && !all.max && all.who.trimmed().isEmpty() && all.kind.isEmpty();
    // A single key set, even just the kind, makes everything false. The register's problem is
    // looked at after this call, so that it covers the reading of the gaps as well as the search.
    const std::vector<DocumentRegister::Gap> gaps = DocumentRegister::gapsAmong(reg.gaps(), rows, everything);
    // A search that failed is told, even when the table found nothing: an empty list written
    // for it would read as a register with no such records.
    if (!reg.problem().isEmpty()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {name, reg.problem()});
        return;
    }
    // The gaps are handed to csv() together with the records, so the numbers without a record
    // reach the export too.
    if (const QString problem = issuing::writeWhole(name, DocumentRegister::csv(rows, gaps)); !problem.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {name, problem});
        return;
    }
    toolkit::rememberFolder(name);
}

// Changes which register is used. The dialog starts from the stored connection; cancelling changes
// nothing, while confirming an empty text skips the connection test and is saved as it is.
void RegisterForm::chooseServer()
{
    const SettingsStore store;
    bool ok = false;
    const QString connection =
        QInputDialog::getText(this, QStringLiteral("台帳の場所"),
                              QStringLiteral("PostgreSQL サーバーの接続（例: host=server dbname=kalvena user=office）。\n"
                                             "空にすると、このパソコンの SQLite のファイルに戻ります。\n"
                                             "パスワードは ~/.pgpass かキーリングに入れてください。"),
                              QLineEdit::Normal, store.read(Key::DaichoSetsuzoku), &ok)
            .trimmed();
    if (!ok)
        return;
    if (!connection.isEmpty()) {
        // Set only once the server answers, so no document is refused for a mistyped name.
        DocumentRegister server(DocumentRegister::Postgres{connection});
        // This register serves only as a test and is gone at the end of the block. On failure the
        // old setting stays in force, and the message shows the connection as withoutSecrets()
        // returns it, not as typed.
        if (server.open().state != DocumentRegister::Opened::State::Ok) {
            toolkit::msgBox(this, RegisterText::kCannotConnect, {DocumentRegister::withoutSecrets(connection), server.problem()});
            return;
        }
    }
    if (!store.save(Key::DaichoSetsuzoku, connection)) {
        toolkit::msgBox(this, RegisterText::kCannotSaveSetting);
        return;
    }
    // Comes after the setting is saved, so that the title and the list are read anew for the
    // register now in use.
    search();
}
