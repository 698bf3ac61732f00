/*
 * Gives a test its own review server and a facade already pointed at that server's SOAP address.
 * The HTTP and review settings found at the start are saved in SetUp and put back in TearDown, so
 * a test may change them freely. SetUp does not log in: a test that needs a user calls Login,
 * which hands the user to the facade. Afterwards Last shows what the server recorded as its newest
 * request, or an empty request if there was none.
 */
#pragma once

// A facade logged in against the test review service on 127.0.0.1.

#include "review/ovrixinterface.h"
#include "review/reviewsettings.h"

#include "reviewservice.h"
#include "testsupport.h"

#include <gtest/gtest.h>

class ReviewServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldHttp = GetHttpSettings();
        m_oldReview = GetReviewSettings();
        Facade.SetServiceURL(Server.SoapURL());
    }
    void TearDown() override
    {
        SetHttpSettings(m_oldHttp);
        SetReviewSettings(m_oldReview);
    }
    // Logs in through the servlet as the test service's user "tester".
    void Login()
    {
        auto user = Facade.VerfiyLogin(Server.ServletURL(), "tester");
        // A failed assertion leaves this function alone, and the calling test runs on without a
        // logged-in user.
        ASSERT_TRUE(user);
        Facade.SetGlobalUser(std::move(user));
    }
    void AddUser(const QString& name, const QString& privilege = "2")
    {
        TReviewUser u;
        u.userName = name;
        u.password = name + "-pw";
        u.reviewNote = u.createTask = u.reviewStatus = privilege;
        Server.Service.AddUser(u);
    }
    // Fills the object in place and returns it for chaining.
    static TAnnotatedObject* Leaf(TAnnotatedObject* o, const QString& leafId = "leaf-1", const QString& seq = "0001")
    {
        o->objectType = "Leaf";
        o->ectdNum = "EU-001";
        o->ectdSeqNum = seq;
        o->sectionName = "m1-eu";
        o->leafId = leafId;
        o->relativePath = seq + "/m1/eu/" + leafId + ".pdf";
        o->eCTDPath = "EU-001";
        o->ApplicationRegion = "eu";
        return o;
    }
    TReviewRequest Last() const
    {
        const QList<TReviewRequest> all = Server.Service.Requests();
        return all.isEmpty() ? TReviewRequest() : all.last();
    }

    TTestReviewServer Server;
    TOvrixInterface Facade;

private:
    THttpSettings m_oldHttp;
    TReviewSettings m_oldReview;
};
