#include "touchui/SelectList.h"

#include "platform/IniFile.h"
#include "touchui/ControlSet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace jx::touchui {

TSelectList::TSelectList(const QString& ASectionName, int MaxSize)
    : MaxCount(MaxSize), FSectionName(ASectionName.isEmpty() ? QStringLiteral("TAscInputForm") : ASectionName)
{
}

QString TSelectList::File() const
{
    if (!FileName.isEmpty())
        return FileName;
    if (!ListFileName.isEmpty())
        return ListFileName;
    // Default: the configuration file beside the program.
    const QFileInfo Program(QCoreApplication::applicationFilePath());
    return Program.absolutePath() + '/' + Program.completeBaseName() + QStringLiteral(".cfg");
}

QStringList TSelectList::SortedView() const
{
    QStringList S = FItems;
    std::stable_sort(S.begin(), S.end(),
                     [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    return S;
}

bool TSelectList::AddToList(const QString& S)
{
    if (S.isEmpty() || Contains(S))
        return false;
    if (MaxCount > 0)
        while (Count() >= MaxCount)
            FItems.removeFirst();
    FItems << S;
    ActIndex = SortedView().indexOf(S);
    return true;
}

bool TSelectList::Remove(const QString& S)
{
    return FItems.removeOne(S);
}

int TSelectList::FillList(QStringList& AList, const QString& S)
{
    const QStringList V = SortedView();
    if (AList.size() != V.size() || AList.join(',').compare(V.join(','), Qt::CaseInsensitive) != 0)
        AList = V;
    ActIndex = int(std::lower_bound(V.begin(), V.end(), S,
                                    [](const QString& A, const QString& B) {
                                        return A.compare(B, Qt::CaseInsensitive) < 0;
                                    })
                   - V.begin());
    return ActIndex;
}

QString TSelectList::GetSortedItem(int Idx) const
{
    const QStringList V = SortedView();
    return Idx >= 0 && Idx < V.size() ? V[Idx] : QString();
}

QStringList TSelectList::Matching(const QString& S) const
{
    QStringList R;
    for (const QString& E : SortedView())
        if (E.startsWith(S, Qt::CaseInsensitive))
            R << E;
    return R;
}

bool TSelectList::Load(TInsertMode& Mode)
{
    Clear();
    if (File().isEmpty())
        return false;
    jx::platform::TMemIniFile Ini(File());
    const bool Exists = Ini.SectionExists(FSectionName);
    const int N = Ini.ReadInteger(FSectionName, QStringLiteral("Entries"), 0);
    const int M = Ini.ReadInteger(FSectionName, QStringLiteral("InsertMode"), int(Mode));
    if (M >= imNoInsert && M <= imLocked)
        Mode = TInsertMode(M);
    for (int i = 1; i <= N; ++i)
        AddToList(Ini.ReadString(FSectionName, QStringLiteral("Text%1").arg(i), QString()));
    FLoaded = true;
    return Exists;
}

bool TSelectList::Store(TInsertMode Mode)
{
    if (File().isEmpty())
        return false;
    jx::platform::TMemIniFile Ini(File());
    Ini.WriteInteger(FSectionName, QStringLiteral("Entries"), Count());
    Ini.WriteInteger(FSectionName, QStringLiteral("InsertMode"), int(Mode));
    for (int i = 0; i < Count(); ++i)
        Ini.WriteString(FSectionName, QStringLiteral("Text%1").arg(i + 1), FItems[i]);
    return Ini.UpdateFile();
}

} // namespace jx::touchui
