#pragma once
// Fuzz body of the language manager's file reading: a language file and its
// common file from real files in a temporary folder, scanned, chosen, and
// every text of them read as run-time text, list and component text.
#include "foundation/LangManager.h"
#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace jx::foundation::test {

// First byte: where the data splits between the language file and the common file.
inline int FuzzLangFile(const uint8_t* Data, size_t Size)
{
    // In memory where the machine has a memory file system: the manager reads its folder.
    static QTemporaryDir* Dir = QDir(QStringLiteral("/dev/shm")).exists()
                                    ? new QTemporaryDir(QStringLiteral("/dev/shm/jx-langfuzz-XXXXXX"))
                                    : new QTemporaryDir;
    if (Size == 0)
        return 0;
    const char* P = reinterpret_cast<const char*>(Data + 1);
    const qsizetype N = qsizetype(Size - 1);
    const qsizetype Split = N * Data[0] / 255;
    const QString Folder = Dir->path() + u'/';
    auto Write = [&](const QString& Name, const char* D, qsizetype L) {
        QFile F(Folder + Name);
        if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            F.write(D, L);
    };
    Write(QStringLiteral("Fuzz.lan"), P, Split);
    Write(QStringLiteral("Common.ori"), P + Split, N - Split);

    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Guard(Ui);
    TLangManager LM;
    LM.SetLanguageFolder(Folder);
    if (LM.Count() > 0)
        LM.SetLanguage(LM.LanguageList()[0]);
    (void)LM.GetLanguage();
    (void)LM.GetLanguageName(0);
    // Every key of both files, read the ways the program reads texts.
    QObject Root;
    Root.setObjectName(QStringLiteral("Form"));
    QObject Child(&Root);
    Child.setObjectName(QStringLiteral("lbText"));
    Child.setProperty("Caption", QStringLiteral("x"));
    for (const bool Common : {false, true}) {
        jx::platform::TMemIniFile Ini(Folder + (Common ? QStringLiteral("Common.ori") : QStringLiteral("Fuzz.lan")));
        for (const QString& S : Ini.ReadSections()) {
            for (const QString& K : Ini.ReadSection(S)) {
                QString V;
                LM.MakeText(S, K, V, Common);
                QByteArray B;
                LM.MakeText(S, K, B, Common);
                const int Dot = int(K.indexOf(QStringLiteral(".List[")));
                QStringList L;
                LM.MakeStringList(S, Dot > 0 ? K.left(Dot) : K, Common, L);
            }
        }
        LM.ReadComponent(&Root, Common);
    }
    return 0;
}

} // namespace jx::foundation::test
