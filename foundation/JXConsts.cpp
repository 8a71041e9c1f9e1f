#include "foundation/JXConsts.h"

#include "foundation/FormatCheck.h"
#include "foundation/FoundationTexts.h"
#include "foundation/LangManager.h"
#include "foundation/TextTable.h"
#include "foundation/WinTools.h"

#include <array>
#include <mutex>

namespace jx::foundation {

namespace {

const char16_t* const Names[jcCount] = {
#define JX_CONST_NAME(Name, Text) u## #Name,
    JX_CONSTS_TABLE(JX_CONST_NAME)
#undef JX_CONST_NAME
};

const char16_t* const Texts[jcCount] = {
#define JX_CONST_TEXT(Name, Text) Text,
    JX_CONSTS_TABLE(JX_CONST_TEXT)
#undef JX_CONST_TEXT
};

const QString DefaultServiceEMail = QStringLiteral("service@example.com");

// The service address and the lists that the texts are built from.
std::mutex& ConstsLock()
{
    static std::mutex M;
    return M;
}

QString& EMail()
{
    static QString E = DefaultServiceEMail;
    return E;
}

QString BuiltInDefault(int I)
{
    QString T = QString::fromUtf16(Texts[I]);
    if (I == jcSErrMsgCFG_ORIMissing) {
        std::lock_guard<std::mutex> L(ConstsLock());
        T += EMail();
    }
    return T;
}

TTextTable<jcCount>& Table()
{
    static TTextTable<jcCount> T([] {
        std::array<QString, jcCount> A;
        for (int I = 0; I < jcCount; ++I)
            A[I] = QString::fromUtf16(Texts[I]);
        A[jcSErrMsgCFG_ORIMissing] += DefaultServiceEMail;
        return A;
    }());
    return T;
}

QStringList EnglishConnections()
{
    return {QStringLiteral("UST A"),   QStringLiteral("UST B"),  QStringLiteral("UST A&B"), QStringLiteral("GST A&B"),
            QStringLiteral("GSTg A"), QStringLiteral("GSTg B"), QStringLiteral("GSTg A&B")};
}

QStringList EnglishCCConfigs()
{
    return {QStringLiteral("Grounded DUT, Ungrounded HV Source"), QStringLiteral("Ungrounded DUT, Grounded HV Source"),
            QStringLiteral("Ungrounded DUT, Grounded HV Source,  Grounded CC"),
            QStringLiteral("Ungrounded DUT, Grounded HV Source,  CC on HV Potential")};
}

struct TLists {
    QStringList Connections = EnglishConnections();
    QStringList CCConfigs = EnglishCCConfigs();
};

TLists& Lists()
{
    static TLists L;
    return L;
}

// Keys of the foundation helpers' texts in the same section.
const char* const FoundationKeys[ftCount] = {"SErrOpenLogFile", "SMsgOtherProcessRunning", "SErrTerminateProcess"};

constexpr int ConnectionCount = 7;
constexpr int CCConfigCount = 4;

} // namespace

QString JXConst(TJXConst Id) { return Table().Get(Id); }
void SetJXConst(TJXConst Id, const QString& Text) { Table().Set(Id, Text); }

QString JXConstDefault(TJXConst Id)
{
    if (Id < 0 || Id >= jcCount)
        return {};
    return BuiltInDefault(Id);
}

QString JXConstName(TJXConst Id)
{
    if (Id < 0 || Id >= jcCount)
        return {};
    return QString::fromUtf16(Names[Id]);
}

TJXConst JXConstByName(const QString& Name)
{
    for (int I = 0; I < jcCount; ++I)
        if (Name.compare(QString::fromUtf16(Names[I]), Qt::CaseInsensitive) == 0)
            return TJXConst(I);
    return jcCount;
}

void JXConstsReset()
{
    ResetFoundationTexts();
    for (int I = 0; I < jcCount; ++I)
        Table().Set(I, BuiltInDefault(I));
    std::lock_guard<std::mutex> L(ConstsLock());
    Lists().Connections = EnglishConnections();
    Lists().CCConfigs = EnglishCCConfigs();
}

QString ServiceEMail()
{
    std::lock_guard<std::mutex> L(ConstsLock());
    return EMail();
}

void SetServiceEMail(const QString& Address)
{
    const QString Old = JXConstDefault(jcSErrMsgCFG_ORIMissing);
    {
        std::lock_guard<std::mutex> L(ConstsLock());
        EMail() = Address;
    }
    // The English text follows the setting; a translation stays.
    if (JXConst(jcSErrMsgCFG_ORIMissing) == Old)
        SetJXConst(jcSErrMsgCFG_ORIMissing, JXConstDefault(jcSErrMsgCFG_ORIMissing));
}

QStringList JXConnectionStrings()
{
    std::lock_guard<std::mutex> L(ConstsLock());
    return Lists().Connections;
}

QStringList JXCCConfigList()
{
    std::lock_guard<std::mutex> L(ConstsLock());
    return Lists().CCConfigs;
}

void JXConstsRegister(TLangManager& LM, bool UseCommonFile)
{
    const QString Section = QString::fromLatin1(JXConstsSection);
    const bool Build = LM.BuildLanguage();
    LM.BeginUpdate();
    for (int I = 0; I < jcCount; ++I) {
        const TJXConst Id = TJXConst(I);
        const QString English = JXConstDefault(Id);
        // Each language starts from the English texts, so a key missing in
        // this language never shows the previous language's text.
        QString Value = Build ? JXConst(Id) : English;
        LM.MakeText(Section, JXConstName(Id), Value, UseCommonFile);
        if (Build)
            continue;
        if (!SameFormatArguments(English, Value)) {
            DbgLog(9, nullptr, QStringLiteral("Translation of %s does not fit its placeholders, English text used"),
                   {JXConstName(Id)});
            Value = English;
        }
        SetJXConst(Id, Value);
    }

    // The foundation helpers' texts (log file, other instances).
    QString FoundationEnglish[ftCount];
    if (!Build)
        ResetFoundationTexts();
    for (int I = 0; I < ftCount; ++I) {
        const auto Id = TFoundationText(I);
        FoundationEnglish[I] = FoundationText(Id);
    }
    for (int I = 0; I < ftCount; ++I) {
        const auto Id = TFoundationText(I);
        QString Value = FoundationEnglish[I];
        LM.MakeText(Section, QString::fromLatin1(FoundationKeys[I]), Value, UseCommonFile);
        if (!Build && SameFormatArguments(FoundationEnglish[I], Value))
            SetFoundationText(Id, Value);
    }

    QStringList Connections = Build ? JXConnectionStrings() : EnglishConnections();
    LM.MakeStringList(Section, QStringLiteral("SConnectionStrings"), UseCommonFile, Connections);
    if (Connections.size() != ConnectionCount)
        Connections = EnglishConnections();

    QStringList CCConfigs = Build ? JXCCConfigList() : EnglishCCConfigs();
    LM.MakeStringList(Section, QStringLiteral("SCCConfigList"), UseCommonFile, CCConfigs);
    // Callers index the list by configuration: it always has all four names.
    if (CCConfigs.size() != CCConfigCount)
        CCConfigs = EnglishCCConfigs();
    {
        std::lock_guard<std::mutex> L(ConstsLock());
        Lists().Connections = Connections;
        Lists().CCConfigs = CCConfigs;
    }
    LM.EndUpdate();
}

} // namespace jx::foundation
