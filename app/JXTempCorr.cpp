#include "app/JXTempCorr.h"

#include "foundation/StrTools.h"

#include <QFileInfo>

#include <cmath>

namespace jx::app {

using jx::touchui::TFStringGridCore;

namespace {

bool Blank(const QString& S) { return S.trimmed().isEmpty(); }

// False for blank text as well as for text that does not parse, so callers can treat an empty cell
// as a missing value.
bool Number(const QString& S, double& V) { return !Blank(S) && jx::foundation::SIStrToFloat(S.trimmed(), V); }

QString WithSlash(const QString& Folder)
{
    // An empty folder stays empty, so the file name remains relative instead of pointing at the
    // root directory.
    if (Folder.isEmpty() || Folder.endsWith(u'/') || Folder.endsWith(u'\\'))
        return Folder;
    return Folder + u'/';
}

} // namespace

QString TTempCorrTable::TableFileName(const QString& AAppLangFile, const QString& ALanguageFolder,
                                      const QString& AProgramFolder)
{
    // Only the file's own name counts: a "_" in a folder name is no suffix.
    const QString Name = QFileInfo(QString(AAppLangFile).replace(u'\\', u'/')).fileName();
    const int P = Name.indexOf(u'_');
    if (P >= 0) {
        // The suffix is the first underscore and the two characters after it: "Program_de.lng"
        // gives "_de" and so TempCorrFactors_de.csv. If that file does not exist, the general
        // table in the program folder is named instead, without a check that it exists.
        const QString Suffix = Name.mid(P, 3);
        const QString F = WithSlash(ALanguageFolder) + QStringLiteral("TempCorrFactors%1.csv").arg(Suffix);
        if (QFileInfo::exists(F))
            return F;
    }
    return WithSlash(AProgramFolder) + QStringLiteral("TempCorrFactors.csv");
}

// Returns 0 when both temperature lines are usable, otherwise the number of the line at fault,
// counted from 1: 1 for °C and 2 for °F. Columns where both cells are blank are skipped.
int TTempCorrTable::CheckTemperatureRows(const TFStringGridCore& ATable)
{
    if (ATable.RowCount() < 2)
        return ATable.RowCount() < 1 ? 1 : 2;
    // The rows are found by their position: a file with the °F points first (or with
    // points of another unit) would look every temperature up on the wrong scale and
    // find no factor at all, silently. Tables round the °F points to whole degrees.
    constexpr double cTolerance = 0.6;
    bool HasPoints = false, SwappedOnly = true;
    double Last = 0;
    for (int c = 3; c < ATable.ColCount(); ++c) {
        const QString SC = ATable.Cells(c, 0), SF = ATable.Cells(c, 1);
        if (Blank(SC) && Blank(SF))
            continue;
        double C = 0, F = 0;
        if (!Number(SC, C))
            return 1;
        // The °C points must rise strictly, because CalcFactor stops at the first point at or
        // above the temperature.
        if (HasPoints && C <= Last)
            return 1;
        if (!Number(SF, F))
            return 2;
        // For 22 °C the exact value is 71.6 °F, so a rounded 72 is 0.4 off and passes. A column
        // with 68 above 20 fails this test but fits the other way round, since 20 * 9 / 5 + 32 =
        // 68.
        if (std::fabs(F - (C * 9 / 5 + 32)) > cTolerance) {
            if (std::fabs(C - (F * 9 / 5 + 32)) > cTolerance)
                SwappedOnly = false;
        } else
            SwappedOnly = false;
        HasPoints = true;
        Last = C;
    }
    if (!HasPoints)
        return 1;
    // Every point matched the other way round: line 1 holds the °F points.
    if (SwappedOnly)
        return 1;
    // A second pass is needed because only the complete first one shows whether the lines are
    // swapped or single °F values are wrong.
    for (int c = 3; c < ATable.ColCount(); ++c) {
        double C = 0, F = 0;
        if (Number(ATable.Cells(c, 0), C) && Number(ATable.Cells(c, 1), F) && std::fabs(F - (C * 9 / 5 + 32)) > cTolerance)
            return 2;
    }
    return 0;
}

bool TTempCorrTable::Load(const QString& AFileName)
{
    FBadLine = 0;
    if (!QFileInfo(AFileName).isFile())
        return false;
    TFStringGridCore G;
    if (!G.LoadAsCSV(AFileName, u';', false))
        return false;
    // Everything up to here works on a local grid, so a rejected file leaves the previous table,
    // tree and selection in use. A false result with FBadLine at 0 means that the file was missing
    // or could not be read.
    if ((FBadLine = CheckTemperatureRows(G)) != 0)
        return false;
    G.SetFixedCols(1);
    G.SetFixedRows(2);
    FTable.Assign(G);
    FFileName = AFileName;
    BuildTree();
    // The old selection holds indexes into the previous tree and must not survive the rebuild.
    SetSelected({});
    return true;
}

void TTempCorrTable::BuildTree()
{
    FGroups.clear();
    for (int r = 2; r < FTable.RowCount(); ++r) {
        const QString G = FTable.Cells(0, r).trimmed();
        const QString T = FTable.Cells(1, r).trimmed();
        // A group stays open for the following lines until another group name appears, and its own
        // line may already hold a type. Each type keeps its line number in FTable, where
        // SetSelected later fetches the factors.
        if (!G.isEmpty())
            FGroups.push_back({G, {}});
        if (T.isEmpty())
            continue;
        if (FGroups.empty())
            FGroups.push_back({QString(), {}}); // a type before any group stays at the top
        FGroups.back().Types.push_back({T, r});
    }
}

QString TTempCorrTable::NodeText(const TTempCorrNode& N) const
{
    // An index out of range gives an empty text, which SetSelected uses to recognise a type node
    // that does not exist.
    if (N.Group < 0 || N.Group >= int(FGroups.size()))
        return {};
    const TTempCorrGroup& G = FGroups[size_t(N.Group)];
    if (N.Type < 0)
        return G.Name;
    return N.Type < int(G.Types.size()) ? G.Types[size_t(N.Type)].Name : QString();
}

QString TTempCorrTable::InsulationText(const TTempCorrNode& N) const
{
    if (!N.IsType() || NodeText(N).isEmpty())
        return {};
    return NodeText({N.Group, -1}) + QString::fromLatin1(Separator) + NodeText(N);
}

int TTempCorrTable::FindSiblingNode(const QStringList& Names, int Start, const QString& AText)
{
    if (Start < 0)
        return -1;
    const QString T = AText.trimmed();
    for (int i = Start; i < Names.size(); ++i)
        if (Names[i].compare(T, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TTempCorrNode TTempCorrTable::Find(const QString& AInsulation) const
{
    // The text is split at the first colon, so a type name may contain further ones. An unknown
    // group leads to the first group's node, or to an empty node if there are no groups; a known
    // group with an unknown type gives an empty node. Upper and lower case are not distinguished,
    // and the first of several equal names wins.
    const int P = AInsulation.indexOf(u':');
    const QString GroupName = (P < 0 ? AInsulation : AInsulation.left(P)).trimmed();
    const QString TypeName = P < 0 ? QString() : AInsulation.mid(P + 1).trimmed();
    QStringList Groups;
    for (const TTempCorrGroup& G : FGroups)
        Groups << G.Name;
    const int g = FindSiblingNode(Groups, 0, GroupName);
    if (g < 0)
        return FGroups.empty() ? TTempCorrNode{} : TTempCorrNode{0, -1};
    QStringList Types;
    for (const TTempCorrType& T : FGroups[size_t(g)].Types)
        Types << T.Name;
    const int t = FindSiblingNode(Types, 0, TypeName);
    if (t < 0)
        return {};
    return {g, t};
}

bool TTempCorrTable::IsInTempCorrList(const QString& AInsulation) const
{
    if (!AInsulation.contains(u':'))
        return false;
    return Find(AInsulation).IsType();
}

void TTempCorrTable::SetSelected(const TTempCorrNode& N)
{
    // A type node that is not in the tree is dropped here, which makes the indexing of FGroups and
    // Types below valid. A group node is kept, but the grid then holds nothing except its row
    // labels.
    FSelected = NodeText(N).isEmpty() && N.IsType() ? TTempCorrNode{} : N;
    FDisplay = TFStringGridCore();
    FDisplay.SetColCount(3);
    FDisplay.SetRowCount(3);
    FDisplay.SetCells(0, 0, QString::fromUtf16(u"\u00b0C"));
    FDisplay.SetCells(0, 1, QString::fromUtf16(u"\u00b0F"));
    FDisplay.SetCells(0, 2, QStringLiteral("K"));
    if (!FSelected.IsType())
        return;
    const int Row = FGroups[size_t(FSelected.Group)].Types[size_t(FSelected.Type)].Row;
    FDisplay.SetColCount(std::max(FTable.ColCount() - 2, 1));
    // Column 0 of the display grid holds the labels, so table column 3 becomes column 1.
    for (int c = 3; c < FTable.ColCount(); ++c) {
        FDisplay.SetCells(c - 2, 0, FTable.Cells(c, 0));
        FDisplay.SetCells(c - 2, 1, FTable.Cells(c, 1));
        FDisplay.SetCells(c - 2, 2, FTable.Cells(c, Row));
    }
}

TTempCorrResult TTempCorrTable::CalcFactor(double T, bool ACelsius) const
{
    TTempCorrResult R;
    if (!FSelected.IsType())
        return R;
    const int a = ACelsius ? 0 : 1;
    const TFStringGridCore& G = FDisplay;
    const int Cols = G.ColCount();
    double V = 0;
    // Nothing is extrapolated: a temperature below the first point ends here, and one above the
    // last point ends at the Found test.
    if (Cols < 2 || (Number(G.Cells(1, a), V) && V > T))
        return R;
    // The first point at or above T, then back to the point at or below it.
    int i = 1;
    bool Found = false;
    for (int c = 1; c < Cols; ++c)
        if (Number(G.Cells(c, a), V) && V >= T) {
            i = c;
            Found = true;
            break;
        }
    if (!Found)
        return R;
    // V still holds the point where the loop stopped. The step back cannot reach the label column,
    // since a first point above T has already returned.
    if (V > T)
        --i;
    double Ti = 0, Ki = 0;
    if (!Number(G.Cells(i, a), Ti) || !Number(G.Cells(i, 2), Ki))
        return R;
    // The columns are set before the factors are judged, so they can be filled in although the
    // result is not valid. On an exact point both are the same.
    R.SelLeft = R.SelRight = i;
    if (Ti == T) {
        if (Ki > 0) {
            R.K = Ki;
            R.Valid = true;
        }
        return R;
    }
    double Te = 0, Ke = 0;
    if (i + 1 >= Cols || !Number(G.Cells(i + 1, a), Te) || !Number(G.Cells(i + 1, 2), Ke) || T < Ti || Te <= Ti)
        return R;
    R.SelRight = i + 1;
    if (T == Te)
        R.SelLeft = i + 1;
    // A factor at or below 0 is a fault of the table: never used.
    if (Ki <= 0 || Ke <= 0)
        return R;
    // Linear interpolation between the two neighbours: with factor 1.0 at 20 and 0.6 at 30, T = 25
    // gives 1.0 + (0.6 - 1.0) * 5 / 10 = 0.8.
    R.K = Ki + (Ke - Ki) * (T - Ti) / (Te - Ti);
    R.Valid = R.K > 0;
    if (!R.Valid)
        R.K = 1.0;
    return R;
}

} // namespace jx::app
