#pragma once
// The script compiler: one-pass recursive descent from source to p-code,
// the symbol table with the host's objects, and the compiled files
// (".cod" code file, ".def" definition file).
#include "sequence/SeqCode.h"
#include "sequence/SeqErrors.h"
#include "sequence/SeqGenerator.h"
#include "sequence/SeqMemo.h"
#include "sequence/SeqScanner.h"
#include "sequence/SeqTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace jx::sequence {

class TSeqInterpreter;

constexpr int SizeOfClassData = 88;

// One symbol-table entry with its class data.
struct TParseObj {
    int Name = 0;                 // symbol-buffer position of the name
    ObjectClass obClass = RWVars;
    VarTypes Type = vtNone;       // rwVarType, rVarType or varId
    FuncType SetFunc;             // rwSetfunc
    FuncType GetFunc;             // rwGetFunc, rGetFunc
    FuncType ExecFunc;            // Exec of host procedures and functions
    QByteArray parStr;            // signature letters
    VarTypes fVarType = vtNone;   // result type of functions
    int fVarAdr = 0;              // frame address of the result while the body is compiled
    int fVarSize = 0;             // size of a procedure's locals
    int lJmpAdr = 0;              // entry instruction of a script procedure
    double rc = 0.0;
    int32_t ic = 0;
    bool bc = false;
    QByteArray sc;
    int vAdr = 0;
    int vSize = 0;
    TArraySpecs ArSpecs;
    VarTypes arType = vtNone;

    void ToBytes(uint8_t* p) const;    // 88 bytes, the definition-file layout
    void FromBytes(const uint8_t* p);
};

class TSeqParser {
public:
    TSeqParser(const QByteArray& AVersion, bool DisplayOn);
    // The same without a scanner (only the compiled files can be used).
    static std::unique_ptr<TSeqParser> InitNoScanner(const QByteArray& AVersion);
    virtual ~TSeqParser();

    // False (nothing changed) while the attached interpreter runs.
    bool InitParser(int ACodeSize, int AStackSize);
    bool ResetParser();
    void DoneParser();
    // Compiles the open source; false when refused because a script runs.
    bool Parse();
    virtual void Error(int AnErrorCode);
    void CheckError();
    QString ErrorMsg() const;
    static QString ErrorText(int Code, const QByteArray& Name = {});

    void SetInitFunc(FuncType F) { InitFunc = std::move(F); }
    void SetExitFunc(FuncType F) { ExitFunc = std::move(F); }
    TParseObj* GetParseObj(const QByteArray& AName);

    int StoreCode(const QString& fName);
    int LoadCode(const QString& fName, int ACodeSize);
    // The same from the file's bytes (the file functions read the file and hand it here).
    int LoadCodeFromBytes(const QByteArray& AData, int ACodeSize);
    int StoreDefinition(const QString& fName);
    uint8_t LoadDefinition(const QString& fName, bool CheckVersion);
    uint8_t LoadDefinitionFromBytes(const QByteArray& AData, bool CheckVersion);
    QByteArray GetPrgName() const;
    QByteArray GetDosPrgName(const QString& ADosName);

    TSeqMemo* Memo() const { return FMemo; }
    void SetMemo(TSeqMemo* AMemo) { FMemo = AMemo; if (FMemo) FMemo->Clear(); }
    // The listing view; handed to every new emitter.
    void SetCodeMemo(TSeqMemo* AMemo);
    void Report(const QString& Line) { if (FMemo) FMemo->Add(Line); }

    // Host objects.
    void CreatRWVarObj(const QByteArray& identStr, VarTypes v, FuncType setFunc, FuncType getFunc);
    void CreatRVarObj(const QByteArray& identStr, VarTypes v, FuncType getFunc);
    void CreatCallFuncObj(const QByteArray& IdentStr, const QByteArray& paramStr, FuncType AnExec);
    void CreatFuncReturnObj(const QByteArray& IdentStr, const QByteArray& paramStr, VarTypes retType, FuncType AnExec);
    void CreateRealConst(const QByteArray& IdentStr, double re);
    void CreateIntConst(const QByteArray& IdentStr, int32_t i);
    void CreateBoolConst(const QByteArray& IdentStr, bool b);
    void CreateStrConst(const QByteArray& IdentStr, const QByteArray& str);
    void Link(const QByteArray& IdentStr, FuncType First, FuncType Second = {});

    // Compiling and loading are refused while this interpreter runs a script.
    void SetInterpreter(TSeqInterpreter* AInterpreter) { FInterpreter = AInterpreter; }
    bool Busy() const;

    THeader Header;
    int ErrorCode = 0;
    int ErrorCount = 0;
    std::vector<std::unique_ptr<TParseObj>> ObjList;
    VarTypes vType = vtNone;
    bool Display = false;
    FuncType InitFunc;
    FuncType ExitFunc;
    int dAdr = 0;
    std::unique_ptr<TSeqScanner> Scanner;
    std::unique_ptr<TSeqGenerator> Generator;
    int StackSize = 0;
    std::shared_ptr<TSeqCode> Code;
    QString ErrMsgFile = QStringLiteral("ErrMsg.Txt");

private:
    struct TNoScanner {};
    explicit TSeqParser(const QByteArray& AVersion, TNoScanner);
    // An empty store of ACodeSize records and the error AError: a code file refused unread.
    int RefuseCode(int ACodeSize, int AError);

    // parsing
    void GetSym() { Scanner->GetSym(); }
    Symboltype sym() const { return Scanner->sym; }
    void Trace(const char* What) { if (Display) Report(What); }
    void CheckLex();
    bool PendingLex();
    int Lookup(int From) const;
    bool DeclareName(int& Pos, const std::vector<int>& List);
    TParseObj* AddObj(int Name, ObjectClass C);
    void DeclGroup();
    void Section(bool Local);
    void VarDeclaration(bool Local);
    void ConstDeclaration();
    bool ArrayType(TArraySpecs& Specs, VarTypes& ElType);
    int Bound();
    void ProcDeclaration();
    bool ParamList(QByteArray& Letters, std::vector<TParseObj*>& Params);
    void MainBlock();
    void StatSeq();
    void Statement();
    void IdentStatement();
    void Assignment(TParseObj* Obj);
    void IfStatement();
    void WhileStatement();
    void RepeatStatement();
    void ForStatement();
    void CaseStatement();
    void CaseBlock();
    VarTypes Expression();
    VarTypes SimpleExpression();
    VarTypes Term();
    VarTypes Factor();
    VarTypes Combine(Symboltype Op, VarTypes L, VarTypes R);
    void ConvertTo(VarTypes From, VarTypes To);
    void Indices(TParseObj* Obj);
    VarTypes LoadVar(TParseObj* Obj);
    void LoadScalar(TParseObj* Obj);
    void StoreScalar(TParseObj* Obj);
    void CallArgs(TParseObj* Obj);
    void RefArgument(VarTypes T);
    static bool IsVarClass(ObjectClass C) { return C == VarObject || C == LocVarObj || C == LocConstObj; }
    void EnterHost(const QByteArray& Name, ObjectClass C, const std::function<void(TParseObj&)>& Fill);
    bool ValidateCode(int Count);

    int FScopeStart = 0;
    int FLocalSize = 0;
    int FDepth = 0;
    QByteArray FErrName;
    TSeqMemo* FMemo = nullptr;
    TSeqMemo* FCodeMemo = nullptr;
    TSeqInterpreter* FInterpreter = nullptr;
};

} // namespace jx::sequence
