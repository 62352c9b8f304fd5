// The module's code in-process with the scripted display driver installed in the platform.
#pragma once

#include "driver_fixture.h"
#include "support/scripted_display_driver.h"
#include "win16/gdi/gdi.h"

class ScriptedDriverTest : public DriverTest {
 protected:
  orvcap_test::ScriptedDisplayDriver display;

 private:
  orvcap_test::ScopedDisplayDriver installed_{&display};
};
