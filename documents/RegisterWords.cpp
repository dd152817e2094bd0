/*
 * Turns the register's records, gaps and problems into the Japanese text shown to the user. The
 * functions keep no state and work only from the values handed to them. A problem arrives as a
 * code with a list of values, and each code fixes what stands at which position, so the place that
 * reports a problem and its case here have to agree. Document numbers go through
 * Invoice::numberText so that they read the same in every message that formats them.
 */
#include "documents/RegisterWords.h"

#include "toolkit/Problems.h"

namespace {

// Text that is not a whole number comes back unchanged, so an odd value still shows in the
// message.
QString numberName(const QString& number)
{
    bool ok = false;
    const long long n = number.toLongLong(&ok);
    return ok ? QString::fromStdString(Invoice::numberText(n)) : number;
}

} // namespace

// The states can hold together: a record that corrects one document and was later cancelled shows
// both, joined by 、. With none of them the result is empty.
QString registerStateText(const DocumentRegister::Row& row)
{
    QStringList words;
    if (row.replacesNumber)
        words << QStringLiteral("訂正（%1 を訂正）").arg(QString::fromStdString(Invoice::numberText(*row.replacesNumber)));
    if (row.correctedBy)
        words << QStringLiteral("訂正済み（%1）").arg(QString::fromStdString(Invoice::numberText(*row.correctedBy)));
    if (!row.cancelled.isEmpty())
        words << QStringLiteral("取消（%1）").arg(row.reason);
    return words.join(QStringLiteral("、"));
}

QString registerGapText(DocumentRegister::Gap::State state)
{
    switch (state) {
    case DocumentRegister::Gap::State::Unused:
        return QStringLiteral("未使用");
    case DocumentRegister::Gap::State::Before:
        return QStringLiteral("移行");
    case DocumentRegister::Gap::State::Unfinished:
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("未完了");
}

// Calls itself for a problem that carries another as its cause.
QString registerProblemText(const DocumentRegister::Problem& problem)
{
    using Code = DocumentRegister::Problem::Code;
    // An index past the end of the list gives an empty text, so a problem reported with too few
    // values still yields a message.
    const auto value = [&](qsizetype at) { return problem.values.value(at); };
    switch (problem.code) {
    case Code::None:
        return QString();
    case Code::Database:
        // A full disk and a read-only one in the words the program's other writers use: SQLite
        // says "disk I/O error" or "unable to open database file" for either.
        if (problem.error != 0)
            return toolkit::fileCause(problem.error) + QStringLiteral("（") + value(0) + QStringLiteral("）");
        return value(0);
    case Code::System:
        return toolkit::fileCause(problem.error);
    case Code::Said:
        return value(0);
    case Code::PasswordInConnection:
        return QStringLiteral("接続の設定にパスワードは書けません（~/.pgpass に書いてください）");
    case Code::NoDriver:
        return QStringLiteral("データベースのドライバーがありません（%1）").arg(value(0));
    case Code::NotAFile:
        return QStringLiteral("通常のファイルではありません");
    case Code::NoFile:
        return QStringLiteral("台帳のファイルがありません");
    case Code::WalUnread:
        return QStringLiteral("台帳の -wal ファイルがあり、書き換えずには全部を読めません"
                              "（台帳の写しは kalvena --register --backup で作ってください）");
    case Code::NoFolder:
        return QStringLiteral("フォルダーを作れません");
    case Code::Emptied:
    case Code::Vanished:
        // The brackets around the choice are needed, since + binds tighter than ?: and the ending
        // would otherwise join only the second text.
        return (problem.code == Code::Emptied ? QStringLiteral("台帳のファイルが空です")
                                              : QStringLiteral("台帳のファイルがありません")) +
               QStringLiteral("（このパソコンで最後に取った番号は %1 です。台帳を元に戻してください）").arg(numberName(value(0)));
    case Code::Damaged:
        return value(0);
    case Code::OtherVersion:
        return QStringLiteral("別のバージョンの Kalvena の台帳です（読むだけでは移行できません）");
    case Code::NewerVersion:
        return QStringLiteral("新しいバージョンの Kalvena の台帳です");
    case Code::Behind:
        // Both values go into one arg call, which fills the markers in a single pass, so a percent
        // sign inside the first is not taken for a marker.
        return QStringLiteral("台帳の最後の番号は %1 ですが、このパソコンで最後に取った番号は %2 です"
                              "（古い写しか、-wal ファイルが消えて最後の記録が失われた恐れがあります。"
                              "台帳を元に戻してください）")
            .arg(numberName(value(0)), numberName(value(1)));
    case Code::SettingsUnreadable:
        // Uses what takeOver() stores: the file's name as the first value and the reason in
        // unreadable.
        return QStringLiteral("設定ファイル「%1」を読めないため、番号を引き継げません（%2）")
            .arg(value(0), toolkit::settingsCause(problem.unreadable));
    case Code::NextNumber:
        return toolkit::nextNumberCause(value(0));
    case Code::Unconfirmed:
        return QStringLiteral("台帳の検査で見つかったことを、発行済み書類の画面でまだ確認していません");
    case Code::CopyRefused:
        // The inner problem is put into words by this same function. Without a cause the brackets
        // stay empty.
        return QStringLiteral("%1 の控えを渡せません（%2）")
            .arg(numberName(value(0)), problem.cause ? registerProblemText(*problem.cause) : QString());
    case Code::NoCopy:
        return QStringLiteral("控えがありません");
    case Code::CopyAltered:
        return QStringLiteral("控えが記録した時のものと違います（SHA-256 が合いません）");
    case Code::NotChained:
        return QStringLiteral("この記録は改ざんを検出する連鎖にありません");
    case Code::ChainMismatch:
        return QStringLiteral("記録か控えが発行した時のものと違います（連鎖と合いません）");
    case Code::LinkMissing:
        return QStringLiteral("連鎖に加える%1がありません").arg(value(0));
    case Code::EInvoiceKept:
        return QStringLiteral("この書類のデジタルインボイスの控えはもう記録されています");
    case Code::NotTaken:
        return QStringLiteral("番号 %1 は取られていません").arg(value(0));
    case Code::CannotCancel:
        return QStringLiteral("この書類は取り消せません");
    case Code::ServerBackup:
        return QStringLiteral("サーバーの台帳の写しはサーバーで作ってください（pg_dump）");
    case Code::BackupExists:
        return QStringLiteral("「%1」はもうあります").arg(value(0));
    case Code::BackupNotSynced:
        return QStringLiteral("写しをディスクに書けません");
    case Code::TargetHasNumbers:
        return QStringLiteral("移す先の台帳にはもう番号があります");
    }
    // Each case above returns, so only a code without a case gets here. With no default label, a
    // compiler can warn when a new code is not handled.
    return QString();
}
