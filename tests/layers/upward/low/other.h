// A header of the fixture's lower layer, which its own layer may include.
#pragma once
