#pragma once

// Makes our VST3 factory let go of the host context the host last gave it.
//
// A JUCE host hands the factory the host context of whichever instance it last asked for a
// description, and the factory keeps it after that instance is gone. The context is where the
// host queues what the plug-in asks of it (a restart after a latency change, say) and where it
// later carries it out, on the instance the context names: kept alive by the factory, a request
// left waiting when the host deletes the instance runs on the deleted instance. Let go, the
// context goes with the host's instance and takes its waiting requests with it.
//
// The factory uses the context only as a first host for the instances it makes, which every
// host replaces when it initialises them, so nothing else changes. Does nothing outside the
// VST3 library.
void releaseVst3FactoryHostContext();
