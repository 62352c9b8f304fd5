// The upper layer of the include check's fixture.
#pragma once
