#pragma once

#include <memory>

#include "platform/single_instance_marker.h"
#include "platform/win_app.h"

// The application: one wizard per desktop session.
class CFirmwareApp : public platform::CWinApp {
public:
    static constexpr const char* kMarkerName = "KorvaneVer1";

    bool InitInstance() override;
    int ExitInstance() override;
};

extern CFirmwareApp theApp;

// The single-instance marker of this process (held from InitInstance to ExitInstance).
extern std::unique_ptr<platform::SingleInstanceMarker> g_hMutex;
