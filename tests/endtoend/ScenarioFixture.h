#pragma once

#include "tests/support/EngineBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "tests/support/ScenarioArchive.h"
#include "tests/endtoend/ScenarioChecks.h"
#include "tests/support/ScenarioEngine.h"

namespace qv::test {

// The real servers on this test's private bus, the engine driven as the control panel drives it,
// and the checks over the test's own store path.
class ScenarioFixture : public EngineBusFixture
{
protected:
    void SetUp() override
    {
        EngineBusFixture::SetUp();
        checks.storePath = ScenarioChecks::testStorePath();
    }
    void TearDown() override
    {
        engine.release();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    ScenarioArchive read() const { return ScenarioChecks::readWatched(); }

    ScenarioEngine engine;
    ScenarioChecks checks;
};

} // namespace qv::test
