/*
 * Asks for two Peppol IDs and an output form, and hands them back only once they pass its checks.
 * The constructor fills the widgets from the caller's values, and the accessors read those widgets
 * afresh, so no separate copy is held. OK runs through accept(), which either reports a problem
 * and leaves the dialog open or closes it as accepted. Storing the answers is left to the caller.
 */
#include "documents/EInvoiceDialog.h"

#include "core/PintWriter.h"
#include "toolkit/Controls.h"
#include "toolkit/MessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

namespace EInvoiceDialogText {
constexpr char kTitle[] = "エラー";
constexpr toolkit::MessageText kNoRecipientId{"宛先の Peppol ID を入力してください（例 0188:1234567890123）。\n"
                                              "送り先の Peppol ID は、相手先かアクセスポイントの事業者に確かめてください。",
                                              toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kBadId{"%1 は、4桁の番号、コロン、ID の形で入力してください（例 0188:1234567890123）。",
                                      toolkit::kExclamation, kTitle};
} // namespace EInvoiceDialogText

} // namespace

EInvoiceDialog::EInvoiceDialog(QWidget* parent, const QString& recipientId, const QString& issuerId, Forms forms)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("デジタルインボイスとして保存"));
    m_recipientId = new QLineEdit(recipientId);
    m_recipientId->setObjectName(QStringLiteral("atesakiId"));
    m_recipientId->setPlaceholderText(QStringLiteral("0188:1234567890123"));
    // Keeps the Japanese input method from converting what is typed into an ID; pasted text is not
    // filtered by this.
    m_recipientId->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_issuerId = new QLineEdit(issuerId);
    m_issuerId->setObjectName(QStringLiteral("hakkoshaId"));
    m_issuerId->setPlaceholderText(QStringLiteral("省略時は登録番号（0221:T…）"));
    m_issuerId->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_forms = new QComboBox;
    m_forms->setObjectName(QStringLiteral("keishiki"));
    m_forms->addItems({QStringLiteral("デジタルインボイス（XML）"), QStringLiteral("PDF とデジタルインボイスの両方")});
    // The index is tied to the order of addItems above: 0 is the XML alone, 1 is both. forms()
    // reads it back the same way, so reordering the items means changing both places.
    m_forms->setCurrentIndex(forms == Forms::Both ? 1 : 0);

    auto* form = new QFormLayout;
    const auto row = [form](const char* caption, QWidget* field) {
        auto* label = new QLabel(QString::fromUtf8(caption));
        label->setBuddy(field);
        // accept() also puts this name into kBadId as %1, so the caption's wording reaches the
        // error message.
        field->setAccessibleName(toolkit::withoutAccessKey(label->text()));
        form->addRow(label, field);
    };
    row("宛先の Peppol ID(&A)", m_recipientId);
    row("発行者の Peppol ID(&I)", m_issuerId);
    row("保存する形式(&K)", m_forms);
    auto* note = new QLabel(QStringLiteral("両方の場合、PDF はデジタルインボイスと同じフォルダに同じ名前（.pdf）で保存します。"
                                            "保存したデジタルインボイスは、Peppol のアクセスポイント（サービス提供者）から相手先に送ります。"));
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept() is virtual, so this connection reaches the override and its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Widgets made above without a parent get the dialog as theirs through this layout, and are
    // deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

// Trimmed as in accept(), so the caller gets exactly the text that was checked: " 0188:1 " comes
// back as "0188:1".
QString EInvoiceDialog::recipientId() const { return m_recipientId->text().trimmed(); }
QString EInvoiceDialog::issuerId() const { return m_issuerId->text().trimmed(); }
EInvoiceDialog::Forms EInvoiceDialog::forms() const { return m_forms->currentIndex() == 1 ? Forms::Both : Forms::EInvoice; }

void EInvoiceDialog::accept()
{
    if (recipientId().isEmpty()) {
        toolkit::msgBox(this, EInvoiceDialogText::kNoRecipientId);
        m_recipientId->setFocus();
        return;
    }
    for (QLineEdit* edit : {m_recipientId, m_issuerId}) {
        const QString id = edit->text().trimmed();
        // Only the issuer's ID can be empty here, since an empty recipient has already returned.
        if (!id.isEmpty() && !PintWriter::isEndpoint(id.toStdString())) {
            toolkit::msgBox(this, EInvoiceDialogText::kBadId, {edit->accessibleName()});
            edit->setFocus();
            return;
        }
    }
    QDialog::accept();
}
