#pragma once
// Fuzz body of the language manager's file reading: a language file and its
// common file from their bytes, in memory, and every text of them read as
// run-time text, list and component text.
#include "foundation/LangManager.h"
#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/UiServices.h"

#include <QSet>
#include <cstdint>

namespace jx::foundation::test {

// First byte: where the data splits between the language file and the common file.
inline int FuzzLangFile(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const char* P = reinterpret_cast<const char*>(Data + 1);
    const qsizetype N = qsizetype(Size - 1);
    const qsizetype Split = N * Data[0] / 255;
    const QByteArray AppText = QByteArray::fromRawData(P, Split);
    const QByteArray CommonText = QByteArray::fromRawData(P + Split, N - Split);

    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Guard(Ui);
    TLangManager LM;
    LM.LoadLanguageTexts(AppText, CommonText);
    (void)LM.GetLanguage();
    (void)LM.GetLanguageName(0);
    // Every key of both files, read the ways the program reads texts.
    QObject Root;
    Root.setObjectName(QStringLiteral("Form"));
    QObject Child(&Root);
    Child.setObjectName(QStringLiteral("lbText"));
    Child.setProperty("Caption", QStringLiteral("x"));
    // Each list once per file and section, by the name its item keys give: a list's items
    // are read by the list's own reading, not once for every item key (that reads the list
    // again per item).
    QSet<QString> Lists;
    for (const bool Common : {false, true}) {
        jx::platform::TMemIniFile Ini{QString()};
        Ini.LoadFromBytes(Common ? CommonText : AppText);
        for (const QString& S : Ini.ReadSections()) {
            for (const QString& K : Ini.ReadSection(S)) {
                // The byte form reads through the text form: both ways at once.
                QByteArray B;
                LM.MakeText(S, K, B, Common);
                const int Dot = int(K.indexOf(QStringLiteral(".List[")));
                if (Dot <= 0)
                    continue;
                const QString Name = K.left(Dot);
                const QString Id = QString::number(Common) + S.toCaseFolded() + QChar(0) + Name.toCaseFolded();
                if (Lists.contains(Id))
                    continue;
                Lists.insert(Id);
                QStringList L;
                LM.MakeStringList(S, Name, Common, L);
            }
        }
        LM.ReadComponent(&Root, Common);
    }
    return 0;
}

} // namespace jx::foundation::test
