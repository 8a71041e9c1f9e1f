#include "sequence/JXSequencer.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace jx::sequence {

namespace {

// The definition file is written as ".def" and read as ".DEF": whichever
// spelling exists in the folder is used.
QString FindCaseInsensitive(const QString& AFileName)
{
    const QFileInfo F(AFileName);
    if (F.exists())
        return AFileName;
    const QDir D = F.absoluteDir();
    for (const QString& N : D.entryList(QDir::Files))
        if (N.compare(F.fileName(), Qt::CaseInsensitive) == 0)
            return D.filePath(N);
    return AFileName;
}

QString WithExt(const QString& AFileName, const QString& AExt)
{
    const QFileInfo F(AFileName);
    const QString Base = F.completeBaseName().isEmpty() ? F.fileName() : F.completeBaseName();
    const QString Dir = F.path();
    return (Dir == QLatin1String(".") && !AFileName.startsWith(u'.') ? QString() : Dir + u'/') + Base + AExt;
}

} // namespace

TJXSequencer::TJXSequencer(ISeqHostCommands& ACommands, TSeqLibrary& ALibrary)
    : FCommands(ACommands), FLibrary(ALibrary)
{
    FParser = std::make_unique<TSeqParser>(QByteArray(Version), true);
    FInterpreter = std::make_unique<TSeqInterpreter>(DataStackSize, ExecStackSize, nullptr);
    FParser->SetInterpreter(FInterpreter.get());
}

TJXSequencer::~TJXSequencer()
{
    FInterpreter->Break();
    FParser->DoneParser();
}

void TJXSequencer::SetSourceFile(const QString& AValue)
{
    FSourceFile = AValue;
    FCodeFile = WithExt(AValue, QStringLiteral(".cod"));
}

QString TJXSequencer::DefinitionFile() const { return WithExt(FSourceFile, QStringLiteral(".def")); }

bool TJXSequencer::Busy() const { return FRunning || FInterpreter->IsBusy(); }

bool TJXSequencer::IsToCompile() const
{
    const QFileInfo Cod(FCodeFile), Src(FSourceFile);
    if (!Cod.exists())
        return true;
    return Src.exists() && Cod.lastModified() < Src.lastModified();
}

void TJXSequencer::EnterCommands(bool ALink)
{
    TSeqParser& P = *FParser;
    P.SetInitFunc([](TSeqInterpreter*) {});
    P.SetExitFunc([](TSeqInterpreter*) {});
    if (ALink)
        FLibrary.Link(P);
    else
        FLibrary.Register(P);
    // The library enters the run-time dialog routines in their place.
    ISeqHostCommands& C = FCommands;
    struct TCmd {
        const char* Name;
        const char* Sig;
        VarTypes Ret;
        FuncType Fn;
    };
    const TCmd Cmds[] = {
        {"ShowMessage", "S", vtNone, [&C](TSeqInterpreter* ip) { C.ShowMessage(QString::fromLatin1(ip->StrFromStack())); }},
        {"GetMeasData", "I", vtReal, [&C](TSeqInterpreter* ip) { ip->DoubleToStack(C.GetMeasData(ip->IntFromStack())); }},
        {"GetCells", "II", vtStr,
         [&C](TSeqInterpreter* ip) {
             const int Row = ip->IntFromStack();
             const int Col = ip->IntFromStack();
             QString S;
             if (Col >= 0 && Row >= 0 && Col < C.ListColCount() && Row < C.ListRowCount())
                 S = C.ListCell(Col, Row).left(255);
             ip->StrToStack(S.toLatin1());
         }},
        {"SetCells", "IIS", vtNone,
         [&C](TSeqInterpreter* ip) {
             const QString S = QString::fromLatin1(ip->StrFromStack());
             const int Row = ip->IntFromStack();
             const int Col = ip->IntFromStack();
             if (Col >= 0 && Row >= 0 && Col < C.ListColCount() && Row < C.ListRowCount())
                 C.SetListCell(Col, Row, S);
         }},
        {"ActRow", "", vtInt, [&C](TSeqInterpreter* ip) { ip->IntToStack(C.ListActRow()); }},
        {"ColNote", "", vtInt, [&C](TSeqInterpreter* ip) { ip->IntToStack(C.ListColCount() - 1); }},
        {"GotoSeqLine", "I", vtNone, [&C](TSeqInterpreter* ip) { C.GotoSeqLine(ip->IntFromStack()); }},
        {"StopSequence", "", vtNone, [&C](TSeqInterpreter*) { C.StopSequence(); }},
    };
    if (!ALink) {
        static const char* const Consts[] = {"id_DF", "id_PF", "id_URMS", "id_CAP", "id_TEMP", "id_HUM"};
        for (int i = 0; i < 6; ++i)
            P.CreateIntConst(Consts[i], i);
    }
    for (const TCmd& E : Cmds) {
        if (ALink)
            P.Link(E.Name, E.Fn);
        else if (E.Ret == vtNone)
            P.CreatCallFuncObj(E.Name, E.Sig, E.Fn);
        else
            P.CreatFuncReturnObj(E.Name, E.Sig, E.Ret, E.Fn);
    }
}

void TJXSequencer::InitSeqCmds() { EnterCommands(false); }
void TJXSequencer::LinkSeqCmds() { EnterCommands(true); }

bool TJXSequencer::Compile()
{
    // Nothing is compiled while a script routine runs (its code stays in use).
    if (Busy() || !FParser->InitParser(CodeSize, DataStackSize))
        return false;
    FParser->Scanner->SetMemo(&mmSource);
    FParser->SetMemo(&mmParser);
    FParser->SetCodeMemo(&mmCode);
    if (!QFileInfo::exists(FSourceFile)) {
        FInterpreter->SetCode(FParser->Code);
        return FFileTested;
    }
    if (!FParser->Scanner->OpenSourceFile(FSourceFile)) {
        FFileTested = false;
        FInterpreter->SetCode(FParser->Code);
        return false;
    }
    FParser->ResetParser();
    InitSeqCmds();
    FParser->Parse();
    FParser->Scanner->CloseSourceFile();
    FFileTested = FParser->ErrorCount == 0;
    if (!FFileTested) {
        if (OnPause)
            OnPause(100);
        else
            QThread::msleep(100);
    } else {
        const bool Stored = FParser->StoreCode(FCodeFile) == 0 && FParser->StoreDefinition(DefinitionFile()) == 0;
        if (!Stored)
            QFile::remove(FCodeFile);
    }
    FInterpreter->SetCode(FParser->Code);
    return FFileTested;
}

bool TJXSequencer::LoadCodeFile()
{
    if (Busy() || !FParser->InitParser(CodeSize, DataStackSize))
        return false;
    FParser->LoadDefinition(FindCaseInsensitive(WithExt(FSourceFile, QStringLiteral(".DEF"))), true);
    LinkSeqCmds();
    int R = FParser->ErrorCount ? -1 : FParser->LoadCode(FCodeFile, CodeSize);
    if (FParser->ErrorCount) {
        if (OnErrorMessage)
            OnErrorMessage(FParser->ErrorMsg());
        FFileTested = false;
        return Compile();
    }
    FInterpreter->SetCode(FParser->Code);
    FFileTested = R == 0;
    if (!FFileTested)
        return Compile();
    return true;
}

void TJXSequencer::Run()
{
    if (!FInterpreter->HasCode() || Busy())
        return;
    FRunning = true;
    FInterpreter->SetState(stReady);
    FInterpreter->StartInterpret();
    while (FInterpreter->State() == stRunning)
        FInterpreter->RunSteps(100000);
    FRunning = false;
}

bool TJXSequencer::ExecProc(const QString& AProcName)
{
    if (!FInterpreter->HasCode() || FRunning)
        return false;
    TParseObj* O = FParser->GetParseObj(AProcName.toLatin1());
    if (!O || O->obClass != LocProcCall)
        return false;
    FRunning = true;
    const bool R = FInterpreter->ExecLocProc(O->lJmpAdr);
    FRunning = false;
    return R;
}

void TJXSequencer::Break() { FInterpreter->Break(); }

} // namespace jx::sequence
