/*
 * Reads a received invoice file, checks it and shows the outcome in two tables. open() refuses an
 * unreadable file before any window exists; otherwise the constructor runs the check into m_report
 * and sorts its findings into rows, those about one invoice line going to the line table and the
 * rest to the check table. Both tables use CheckTableModel, which holds finished texts and knows
 * nothing of invoices. The summary label and spoken() draw on the same report, and the first show
 * event moves the focus and announces the result.
 */
#include "forms/ReceivedInvoiceForm.h"

#include "toolkit/Accessible.h"
#include "toolkit/Announce.h"
#include "toolkit/FileDialog.h"
#include "toolkit/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using InvoiceCheck::Finding;
using InvoiceCheck::Item;
using InvoiceCheck::Verdict;

namespace {

constexpr auto kJapanese = InvoiceCheck::Language::Japanese;

// The window's texts, in one place.
namespace ReceivedText {
constexpr char kTitle[] = "受け取った請求書の検算 - %1";
constexpr char kOpenCaption[] = "受け取った請求書を開く";
constexpr char kFilter[] = "デジタルインボイス (*.xml);;すべてのファイル (*)";
constexpr toolkit::MessageText kRefused{"「%1」は検算できません。\n%2", toolkit::kExclamation, "エラー"};
constexpr char kHeading[] = "請求書 %1　発行者 %2　発行日 %3";
constexpr char kAllAgree[] = "%1 項目を検算しました。すべて一致します。";
constexpr char kSomeDisagree[] = "%1 項目を検算しました。%2 項目が一致しないか、記載がありません。";
constexpr char kMore[] = "ほか %1 項目。";
constexpr char kLines[] = "明細(&L)";
constexpr char kChecks[] = "検算(&C)";
constexpr char kClose[] = "閉じる";
constexpr char kMissingWhat[] = "記載なし（%1）";
constexpr char kName[] = "品名";
constexpr char kRate[] = "税率";
constexpr char kAmount[] = "金額";
constexpr char kExpected[] = "検査数字は %1 のはず";
constexpr char kNotQualified[] = "適格請求書ではありません";
} // namespace ReceivedText

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& value) { return QString::fromStdString(value); }

// The one test of what counts as trouble: it decides the marks in both tables and which findings
// spoken() reads out. Other verdicts pass without a mark.
bool flagged(Verdict verdict) { return verdict == Verdict::Disagrees || verdict == Verdict::Missing; }

// A label that gives the keyboard to `buddy` by its access key.
QLabel* caption(const char* words, QWidget* buddy)
{
    auto* label = new QLabel(text(words));
    label->setBuddy(buddy);
    return label;
}

QTableView* table(const char* name, const QString& accessibleName, QAbstractItemModel* model)
{
    auto* view = new QTableView;
    view->setObjectName(QLatin1String(name));
    view->setAccessibleName(accessibleName);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next control instead of stepping from cell to cell, so the
    // keyboard can reach the rest of the window.
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return view;
}

} // namespace

CheckTableModel::CheckTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers))
{
}

void CheckTableModel::setRows(std::vector<Row> rows)
{
    // The swap has to happen between the two reset calls, so that attached views drop their old
    // indexes and ask for the new row count.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int CheckTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children, so a valid parent gets 0 here and in columnCount(); otherwise each
    // cell would seem to hold the whole table again.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CheckTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant CheckTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    // The verdict is taken to be the last column whatever the number of headers: column 6 of the
    // seven for lines, column 3 of the four for checks. A new column must therefore go before it.
    const bool verdictColumn = index.column() == int(m_headers.size()) - 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // A row with fewer cells than there are headers shows blanks at its end rather than
        // reading past the list.
        return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    case Qt::ToolTipRole:
        return row.tip;
    case Qt::ForegroundRole:
        // The error red of the palette's text contrast (BillTable's refused cells).
        if (row.flagged && verdictColumn)
            return QColor(0xB0, 0x00, 0x20);
        return {};
    case Qt::FontRole:
        if (row.flagged && verdictColumn) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant CheckTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections out of range fall through to Qt's defaults.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

ReceivedInvoiceForm* ReceivedInvoiceForm::ask(QWidget* parent)
{
    const QString file =
        toolkit::openFileName(parent, text(ReceivedText::kOpenCaption), text(ReceivedText::kFilter));
    if (file.isEmpty())
        return nullptr;
    return open(parent, file);
}

ReceivedInvoiceForm* ReceivedInvoiceForm::open(QWidget* parent, const QString& file)
{
    // The core takes a byte string, so the name is first converted to the encoding the file system
    // uses.
    const ReceivedInvoice::Result read = ReceivedInvoice::readFile(QFile::encodeName(file).toStdString());
    if (read.refusal != ReceivedInvoice::Refusal::None) {
        toolkit::msgBox(parent, ReceivedText::kRefused,
                        {QFileInfo(file).fileName(), q(InvoiceCheck::refusalText(read, kJapanese))});
        return nullptr;
    }
    // Reached only once the file has been read, so a refused file does not change the remembered
    // folder.
    toolkit::rememberFolder(file);
    // The window deletes itself when closed (WA_DeleteOnClose), or goes with its parent. A caller
    // must not keep the returned pointer beyond that without guarding it, for example with
    // QPointer.
    auto* form = new ReceivedInvoiceForm(file, read.invoice, parent);
    form->show();
    return form;
}

// The check runs in the initializer list, so m_report is complete before the body builds rows from
// it. The invoice is used only during construction and is not kept; what later calls need is in
// the report and the models.
ReceivedInvoiceForm::ReceivedInvoiceForm(const QString& file, const ReceivedInvoice::Invoice& invoice, QWidget* parent)
    : QWidget(parent, Qt::Window), m_report(InvoiceCheck::check(invoice))
{
    toolkit::useAccessibleInterfaces();
    setObjectName(QStringLiteral("kensan"));
    setWindowTitle(text(ReceivedText::kTitle).arg(QFileInfo(file).fileName()));
    setAttribute(Qt::WA_DeleteOnClose);

    m_lines = new CheckTableModel({QStringLiteral("品名"), QStringLiteral("単価"), QStringLiteral("数量"),
                                   QStringLiteral("税率"), QStringLiteral("金額（記載）"), QStringLiteral("金額（計算）"),
                                   QStringLiteral("判定")},
                                  this);
    m_checks = new CheckTableModel({QStringLiteral("項目"), QStringLiteral("記載"), QStringLiteral("計算"),
                                    QStringLiteral("判定")},
                                   this);

    // The lines as a bill, each with its findings.
    const std::string currency = invoice.currency.empty() ? std::string("JPY") : invoice.currency;
    // One row for each invoice line, at the same position, made before the findings are read so
    // that a finding can reach its row by number.
    std::vector<CheckTableModel::Row> lineRows(invoice.lines.size());
    for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
        const ReceivedInvoice::Line& line = invoice.lines[i];
        // A price given for a quantity other than one shows that quantity after a slash: a base
        // quantity of 10 adds " / 10". A base quantity of 1, or none, adds nothing, and a missing
        // price leaves the cell blank.
        QString price = line.price ? q(InvoiceCheck::amountText(*line.price, currency)) : QString();
        if (line.price && line.baseQuantity && !(*line.baseQuantity == NumberText::Decimal{false, "1", 0}))
            price += QStringLiteral(" / ") + q(line.baseQuantity->plain());
        // Every line starts out as 一致 with empty amounts; the loop over the findings fills in the
        // amounts and replaces the verdict where something is wrong. The description stands in for
        // an empty name.
        lineRows[i].cells = {q(line.name.empty() ? line.description : line.name), price,
                             line.quantity ? q(line.quantity->plain()) : QString(),
                             q(InvoiceCheck::rateText(line.category)), QString(), QString(), text("一致")};
    }
    std::vector<CheckTableModel::Row> checkRows;
    for (const Finding& finding : m_report.findings) {
        const QString said = q(InvoiceCheck::findingText(finding, kJapanese));
        const QString verdict = q(InvoiceCheck::verdictText(finding.verdict, kJapanese));
        if (finding.line > 0 && finding.line <= lineRows.size()) {
            CheckTableModel::Row& row = lineRows[finding.line - 1];
            if (finding.item == Item::LineAmount) {
                row.cells[4] = q(finding.stated);
                row.cells[5] = q(finding.computed);
            }
            if (flagged(finding.verdict)) {
                // Items other than the name and the rate are put down to the amount. The word is
                // used only for a missing item, as in 記載なし（品名）; a disagreement shows the plain
                // verdict.
                const QString what = finding.item == Item::LineName ? text(ReceivedText::kName)
                                     : finding.item == Item::LineRate ? text(ReceivedText::kRate)
                                                                      : text(ReceivedText::kAmount);
                const QString mark = finding.verdict == Verdict::Missing ? text(ReceivedText::kMissingWhat).arg(what) : verdict;
                // The first trouble on a line replaces the initial 一致 and later ones are joined to
                // it with 、. The flag tells the two cases apart, so it must be set after this
                // line.
                row.cells[6] = row.flagged ? row.cells[6] + QStringLiteral("、") + mark : mark;
                row.flagged = true;
                // The tip collects every flagged finding, one to a line, after whatever it already
                // holds. A finding that agrees is used only while the tip is still empty.
                row.tip = row.tip.isEmpty() ? said : row.tip + QLatin1Char('\n') + said;
            } else if (row.tip.isEmpty()) {
                row.tip = said;
            }
            continue;
        }
        // Three cases put something more telling in these columns than the finding's own values:
        // the profile shows its label, a registration number that disagrees shows the expected
        // check digit, and a profile of a non-registered issuer says that this is no qualified
        // invoice.
        QString stated = q(finding.stated), computed = q(finding.computed);
        if (finding.item == Item::Profile)
            stated = q(finding.label);
        // A negative expectedDigit means there is no digit to show, and the finding's computed
        // text stays.
        if (finding.item == Item::Registration && finding.verdict == Verdict::Disagrees && finding.expectedDigit >= 0)
            computed = text(ReceivedText::kExpected).arg(finding.expectedDigit);
        if (finding.item == Item::Profile && m_report.nonRegistered)
            computed = text(ReceivedText::kNotQualified);
        checkRows.push_back({{q(InvoiceCheck::itemText(finding, kJapanese)), stated, computed, verdict},
                             flagged(finding.verdict), said});
    }
    // The rows are moved into the models, so lineRows and checkRows must not be used after this.
    // The models must be filled before a current row is chosen further down, because an empty
    // model has no valid index.
    m_lines->setRows(std::move(lineRows));
    m_checks->setRows(std::move(checkRows));

    // The three values go into one arg() call, which replaces all places in a single pass; a "%1"
    // inside an issuer's name is then left as text instead of being filled in by a later call.
    auto* heading = new QLabel(text(ReceivedText::kHeading)
                                   .arg(q(invoice.id), q(invoice.seller.name()), q(invoice.issueDate)));
    heading->setObjectName(QStringLiteral("midashi"));
    // The heading holds text from the file. Without this, QLabel would guess the format and could
    // render a name that looks like markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    const std::size_t wrong = m_report.disagreements();
    m_summary = new QLabel(wrong == 0 ? text(ReceivedText::kAllAgree).arg(m_report.findings.size())
                                      : text(ReceivedText::kSomeDisagree).arg(m_report.findings.size()).arg(wrong));
    m_summary->setObjectName(QStringLiteral("kekka"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    if (wrong > 0) {
        QFont bold = m_summary->font();
        bold.setBold(true);
        m_summary->setFont(bold);
        QPalette red = m_summary->palette();
        red.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
        m_summary->setPalette(red);
    }

    m_lineTable = table("meisai", QStringLiteral("明細"), m_lines);
    m_checkTable = table("kensanKekka", QStringLiteral("検算"), m_checks);
    auto* close = new QPushButton(text(ReceivedText::kClose));
    close->setObjectName(QStringLiteral("tojiru"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_summary);
    layout->addWidget(caption(ReceivedText::kLines, m_lineTable));
    layout->addWidget(m_lineTable, 1);
    layout->addWidget(caption(ReceivedText::kChecks, m_checkTable));
    layout->addWidget(m_checkTable, 2);
    layout->addLayout(buttons);
    // Tab goes from the checks to the lines to the close button, although the line table stands
    // above the check table, because the focus starts in the checks.
    setTabOrder(m_checkTable, m_lineTable);
    setTabOrder(m_lineTable, close);

    // On the first row that disagrees (or the first row), so that the reader starts there.
    int first = 0;
    // When nothing is flagged, first stays 0 and the top row becomes current.
    for (std::size_t i = 0; i < m_checks->rows().size(); ++i)
        if (m_checks->rows()[i].flagged) {
            first = int(i);
            break;
        }
    m_checkTable->setCurrentIndex(m_checks->index(first, 0));
    m_checkTable->setFocus();
    // Room for the figures' columns and a few rows of each table at the font in use, within the
    // screen (with room for a frame and a caption).
    QSize size = sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 32));
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
}

// Builds the summary and up to three troubles by name. With five disagreements it gives the count,
// three findings and then ほか 2 項目。. The counter grows only for flagged findings, since && skips
// told++ for the others.
QString ReceivedInvoiceForm::spoken() const
{
    const std::size_t wrong = m_report.disagreements();
    if (wrong == 0)
        return text(ReceivedText::kAllAgree).arg(m_report.findings.size());
    QStringList words{text(ReceivedText::kSomeDisagree).arg(m_report.findings.size()).arg(wrong)};
    constexpr std::size_t kTold = 3; // the first few by name; the tables hold the rest
    std::size_t told = 0;
    for (const Finding& finding : m_report.findings)
        if (flagged(finding.verdict) && told++ < kTold)
            words << q(InvoiceCheck::findingText(finding, kJapanese)) + QStringLiteral("。");
    if (wrong > kTold)
        words << text(ReceivedText::kMore).arg(wrong - kTold);
    return words.join(QString());
}

// Showing the window again, for instance after it was hidden, repeats nothing: m_told lets the
// announcement through once.
void ReceivedInvoiceForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_told)
        return;
    m_told = true;
    // Once the window is up and has the focus, so that the announcement is its own.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop after the show event has returned. The timer has this window as
        // its context, so the call is dropped if the window is destroyed first.
        activateWindow();
        m_checkTable->setFocus();
        toolkit::announce(this, spoken());
    });
}
