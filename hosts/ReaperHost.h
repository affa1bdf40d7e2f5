#pragma once

// The binding to REAPER's API. A processor holds one only while it runs inside REAPER and
// REAPER's API has been loaded; until the REAPER integration is built no processor binds, so
// every REAPER-only feature (track naming, transport control, REAPER's parameter-text calls)
// stays off. The processor keeps the host context it is handed (VST3) and the host callback
// (VST2) for this integration.
struct ReaperHostRecord
{
};
