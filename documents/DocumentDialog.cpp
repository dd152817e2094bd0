/*
 * Edits the settings of one document in a form. The constructor copies the given document and
 * fills the controls from it, document() lays the controls' values back over that copy, and
 * accept() checks the result and closes the dialog only when nothing is refused. The drop-down
 * lists carry meaning by position, so the constructor that fills them and the getters that read
 * them must agree on the order. kindChange() keeps the enabled state of the fields in step with
 * the kind and the simplified form.
 */
#include "documents/DocumentDialog.h"

#include "toolkit/Controls.h"
#include "toolkit/Fitting.h"
#include "toolkit/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The messages of the dialog: what OK refuses.
namespace DocumentDialogText {
constexpr char kTitle[] = "エラー";
constexpr toolkit::MessageText kPeriodBackwards{"期間の終わりが始まりより前です。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kReceivedNotYen{"お預りの金額は円単位の数で入力してください。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kReceivedTooLittle{"お預りの金額が領収金額より少なくなっています。", toolkit::kExclamation,
                                                  kTitle};
} // namespace DocumentDialogText

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
// Both sides count months and days from 1, so the parts pass over unchanged in either direction.
QDate toQDate(const Invoice::Date& d) { return QDate(d.year, d.month, d.day); }
Invoice::Date fromQDate(const QDate& d) { return {d.year(), d.month(), d.day()}; }

// The control is made without a parent; it gets one when the layout it is put in is set on a
// widget.
QDateEdit* dateEdit(const QString& name, const Invoice::Date& date)
{
    auto* edit = new QDateEdit(toQDate(date));
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    edit->setCalendarPopup(true);
    return edit;
}

} // namespace

// The bill is held by reference and read again in accept(), so it must outlive the dialog. The
// document is copied, and the caller's own stays as it was whatever is typed.
DocumentDialog::DocumentDialog(QWidget* parent, const BillCalc::Bill& bill, const Invoice::Document& document,
                               print::Paper paper)
    : QDialog(parent), m_bill(bill), m_document(document)
{
    setWindowTitle(QStringLiteral("書類の設定"));
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("shurui"));
    for (const Invoice::KindInfo& kind : Invoice::kKinds)
        m_kind->addItem(QString::fromUtf8(kind.name));
    // The kind's enum value is used as the list position, so kKinds must stand in the order of the
    // enum.
    m_kind->setCurrentIndex(static_cast<int>(document.kind));
    m_simplified = new QCheckBox(QStringLiteral("適格簡易請求書（宛名を省く）(&K)"));
    m_simplified->setObjectName(QStringLiteral("kani"));
    m_simplified->setChecked(document.simplified);
    m_issued = dateEdit(QStringLiteral("hakkobi"), document.issued);
    m_dealFrom = dateEdit(QStringLiteral("torihikibi"), document.dealFrom);
    m_period = new QCheckBox(QStringLiteral("期間(&P)"));
    m_period->setObjectName(QStringLiteral("kikan"));
    m_period->setChecked(document.dealTo.has_value());
    // Without a period the end starts on the transaction date, so ticking 期間 gives a period of one
    // day that already passes the check in accept().
    m_dealTo = dateEdit(QStringLiteral("torihikiOwari"), document.dealTo.value_or(document.dealFrom));
    // toggled fires only on a change, so the first state is set by hand.
    m_dealTo->setEnabled(m_period->isChecked());
    m_dealTo->setAccessibleName(QStringLiteral("期間の終わり"));
    connect(m_period, &QCheckBox::toggled, m_dealTo, &QWidget::setEnabled);
    m_recipient = new QLineEdit(fromStd(document.recipient));
    m_recipient->setObjectName(QStringLiteral("atena"));
    m_honorific = new QComboBox;
    m_honorific->setObjectName(QStringLiteral("keisho"));
    m_honorific->addItems({QStringLiteral("御中"), QStringLiteral("様")});
    // Position 0 is 御中 and 1 is 様; document() reads the same positions back.
    m_honorific->setCurrentIndex(document.honorific == Invoice::Honorific::Sama ? 1 : 0);
    m_honorific->setAccessibleName(QStringLiteral("敬称"));
    m_subject = new QLineEdit(fromStd(document.subject));
    m_subject->setObjectName(QStringLiteral("kenmei"));
    m_note = new QPlainTextEdit(fromStd(document.note));
    m_note->setObjectName(QStringLiteral("biko"));
    m_note->setTabChangesFocus(true);
    // Three lines of text and 12 pixels for the frame and margins: a line spacing of 20 gives 72.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 3 + 12);
    m_received = new QLineEdit(fromStd(document.received));
    m_received->setObjectName(QStringLiteral("oazukari"));
    // The amount is typed as plain digits, without a Japanese input method composing them first.
    m_received->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_withholding = new QCheckBox(QStringLiteral("源泉徴収税額を差し引く(&G)"));
    m_withholding->setObjectName(QStringLiteral("gensen"));
    m_withholding->setChecked(document.withholding);
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("yoshi"));
    m_paper->addItems({QStringLiteral("A4"), QStringLiteral("B5")});
    m_paper->setCurrentIndex(paper == print::Paper::B5 ? 1 : 0);

    auto* deal = new QHBoxLayout;
    deal->addWidget(m_dealFrom);
    deal->addWidget(m_period);
    deal->addWidget(m_dealTo);
    auto* recipient = new QHBoxLayout;
    recipient->addWidget(m_recipient, 1);
    recipient->addWidget(m_honorific);
    auto* form = new QFormLayout;
    // A row too wide for the dialog (a small screen, a large font) puts its field under its label.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // Each field after its label, which gives it its access key and its name to a screen
    // reader; the rows of two controls name their first.
    const auto row = [form](const char* caption, QWidget* field, QLayout* rowLayout = nullptr) {
        auto* label = new QLabel(QString::fromUtf8(caption));
        label->setBuddy(field);
        if (field->accessibleName().isEmpty())
            field->setAccessibleName(toolkit::withoutAccessKey(label->text()));
        // For a row of two controls the layout goes into the form, while the label's access key
        // still leads to `field`.
        if (rowLayout)
            form->addRow(label, rowLayout);
        else
            form->addRow(label, field);
    };
    row("種類(&S)", m_kind);
    form->addRow(QString(), m_simplified);
    row("発行日(&D)", m_issued);
    row("取引年月日(&T)", m_dealFrom, deal);
    row("宛名(&A)", m_recipient, recipient);
    row("件名(&J)", m_subject);
    row("備考(&M)", m_note);
    row("お預り(&R)", m_received);
    form->addRow(QString(), m_withholding);
    row("PDF の用紙(&Y)", m_paper);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK(&O)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル(&C)"));
    // OK goes to the override, which may refuse; キャンセル closes without a check.
    connect(buttons, &QDialogButtonBox::accepted, this, &DocumentDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The fields scroll where the screen is too small for them; OK and キャンセル stay in sight.
    auto* fields = new QWidget;
    fields->setLayout(form);
    form->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new toolkit::ScrollingContent(fields), 1);
    column->addWidget(buttons);

    // Connected after the controls were filled, so no signal has run kindChange() yet and it is
    // called once by hand.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &DocumentDialog::kindChange);
    connect(m_simplified, &QCheckBox::toggled, this, &DocumentDialog::kindChange);
    kindChange();
    m_kind->setFocus();
    // The style and its fonts must be applied before sizeHint() is asked, or the size would be
    // measured without them.
    ensurePolished();
    resize(toolkit::boundedToScreen(this, sizeHint()));
}

// Only the enabled state changes. What was typed stays in a disabled field and is there again when
// the user switches back.
void DocumentDialog::kindChange()
{
    // お預り belongs to a receipt; the retail form has no recipient.
    m_received->setEnabled(Invoice::kindInfo(kind()).received);
    m_recipient->setEnabled(!m_simplified->isChecked());
    m_honorific->setEnabled(!m_simplified->isChecked());
}

// A list position that kindAt() has no kind for counts as Seikyusho, so callers need no case for
// it.
Invoice::Kind DocumentDialog::kind() const { return Invoice::kindAt(m_kind->currentIndex()).value_or(Invoice::Kind::Seikyusho); }

// Starts from the copy taken at opening, so what the dialog does not show, such as the number and
// the issuer, passes through unchanged.
Invoice::Document DocumentDialog::document() const
{
    Invoice::Document d = m_document;
    d.kind = kind();
    d.simplified = m_simplified->isChecked();
    d.issued = fromQDate(m_issued->date());
    d.dealFrom = fromQDate(m_dealFrom->date());
    // The end field holds a date even when it is disabled, so the tick alone decides whether there
    // is a period.
    d.dealTo = m_period->isChecked() ? std::optional(fromQDate(m_dealTo->date())) : std::nullopt;
    d.recipient = m_recipient->text().trimmed().toStdString();
    d.honorific = m_honorific->currentIndex() == 1 ? Invoice::Honorific::Sama : Invoice::Honorific::Onchu;
    d.subject = m_subject->text().trimmed().toStdString();
    d.note = m_note->toPlainText().trimmed().toStdString();
    // An amount typed before switching to a kind that takes none is dropped: 10000 left in the
    // disabled field comes out as an empty string.
    d.received = Invoice::kindInfo(d.kind).received ? m_received->text().trimmed().toStdString() : std::string();
    d.withholding = m_withholding->isChecked();
    return d;
}

print::Paper DocumentDialog::paper() const { return m_paper->currentIndex() == 1 ? print::Paper::B5 : print::Paper::A4; }

// Works on the same document() the caller reads afterwards. One message is shown at a time, and
// one about the amount received takes the place of one about the period.
void DocumentDialog::accept()
{
    const Invoice::Document d = document();
    const toolkit::MessageText* problem = nullptr;
    // Equal dates pass: from the 10th to the 10th is a period of one day, to the 9th is refused.
    if (d.dealTo && *d.dealTo < d.dealFrom)
        problem = &DocumentDialogText::kPeriodBackwards;
    switch (Invoice::checkReceived(m_bill, d)) {
    case Invoice::ReceivedCheck::NotWholeYen:
        problem = &DocumentDialogText::kReceivedNotYen;
        break;
    case Invoice::ReceivedCheck::TooLittle:
        problem = &DocumentDialogText::kReceivedTooLittle;
        break;
    case Invoice::ReceivedCheck::Ok:
        break;
    }
    // Returning without QDialog::accept() keeps the dialog open.
    if (problem) {
        toolkit::msgBox(this, *problem);
        return;
    }
    QDialog::accept();
}
