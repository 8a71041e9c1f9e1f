/*
 * Starts the simulated program on its setup page and gives tests short ways to the page, the
 * document's setup node and the working record. A test calls StartOn first, because the other
 * helpers reach through the running program. Values put into the document with SetSetupValue are
 * announced to the listeners by DocRead, which also pumps the messages that follow.
 */
#pragma once
// The program in simulation with the setup page showing, and the document
// and record helpers of the setup page tests.
#include "app/JXSetup.h"
#include "tests/app/AppFixture.h"
#include "platform/MessageIds.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <mutex>
#include <pugixml.hpp>

namespace jx::apptest {

class TSetupFixture : public TAppFixture {
protected:
    // The ASSERT macros leave only this function, so a test body goes on even after a failed
    // start.
    void StartOn(const QStringList& Args)
    {
        Start(Args);
        ShowOn(jx::app::pgSetup);
        ASSERT_NE(Main().JXSetupFrame1, nullptr);
        ASSERT_TRUE(S().isVisible());
    }
    jx::app::TJXSetupFrame& S() { return *Main().JXSetupFrame1; }
    jx::document::TXMLSetupType Doc() { return Program->Document()->JX().Setup(); }
    QString SetupValue(const char* Name, const char* Attr = "Value")
    {
        return QString::fromUtf8(Doc().Node().child(Name).attribute(Attr).value());
    }
    void SetSetupValue(const char* Name, const QString& V, const char* Attr = "Value")
    {
        auto N = Doc().Node().child(Name);
        // pugixml ignores writes through an empty handle, so a missing node or attribute is
        // created first; an existing one is reused, which avoids duplicates.
        if (!N)
            N = Doc().Node().append_child(Name);
        if (!N.attribute(Attr))
            N.append_attribute(Attr);
        N.attribute(Attr).set_value(V.toUtf8().constData());
    }
    void DocRead(intptr_t W, intptr_t L = 0)
    {
        FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, W, L);
        Pump();
    }
    QString Unit()
    {
        // The record itself serves as the mutex, and the text to return is copied while the guard
        // still holds it.
        std::lock_guard<jx::signal::TJXResultsExt> G(*WorkingRecordOf(FW()));
        return WorkingRecordOf(FW())->TemperatureUnit;
    }
    int Count(const QString& Text)
    {
        int N = 0;
        for (const auto& Q : Ui.Questions())
            N += Q.Text == Text;
        return N;
    }
    bool Asked(const QString& Text) { return Count(Text) > 0; }
};

} // namespace jx::apptest
