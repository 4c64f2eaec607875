// The application object.
#pragma once

#include "toolkit/toolkit.h"

// Application whose InitInstance shows the main dialog modally, then returns false.
class CCertParsingApp : public tk::Application {
public:
    bool InitInstance() override;
};

extern CCertParsingApp theApp;
