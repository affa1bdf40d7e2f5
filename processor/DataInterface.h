#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The mailbox between the processor and its editor. The editor requests items on its periodic
// update; an item is captured under the processor's callback lock, either at once on the message
// thread when a try-lock succeeds, or by the audio thread at its next chunk boundary while the
// message thread waits a bounded time. Capturing copies raw data into storage the product
// prepared in advance, so the audio thread never allocates; the juce::var the editor reads is
// built from that copy afterwards, on the message thread.
class AudioProcessorRemoteDSP
{
public:
    static constexpr int numItems = 5;

    explicit AudioProcessorRemoteDSP (juce::CriticalSection& processorCallbackLock) : callbackLock (processorCallbackLock) {}
    virtual ~AudioProcessorRemoteDSP() = default;

protected:
    juce::CriticalSection& callbackLock;
    std::vector<juce::var> values = std::vector<juce::var> (numItems);
    std::array<std::atomic<int32_t>, numItems> requests {};
    std::atomic<uint32_t> ready { 0 };
    std::atomic<uint32_t> captured { 0 };
    std::atomic<bool> guiWaitingFlag { false };
    // A control message the message thread could not hand over itself.
    juce::SpinLock controlLock;
    juce::var pendingControlValue;
    std::atomic<bool> controlPending { false };
    juce::WaitableEvent chunkBoundaryEvent;
    juce::WaitableEvent requestsServicedEvent;
};

class DataInterface : public AudioProcessorRemoteDSP
{
public:
    explicit DataInterface (juce::CriticalSection& processorCallbackLock);
    ~DataInterface() override;

    // Producer side. Copies item `item` into the product's prepared storage and answers whether
    // there was anything to deliver. Always called with the callback lock held, possibly on the
    // audio thread: must not allocate, block or do I/O.
    virtual bool captureData (int item);

    // Message thread: the var for an item that captureData delivered.
    virtual juce::var buildData (int item);

    // A control message from the editor, handled under the callback lock: at once when the
    // message thread gets it by try-lock, else by the audio thread at its next chunk boundary.
    virtual void handleControl (int code, const juce::var& value);

    // Editor side.
    void requestItem (int item);
    void collectRequestedData();
    void clearReadyFlags();
    void sendControl (const juce::var& value);
    bool isReady (int item) const noexcept;
    const juce::var& getValue (int item) const;

    // Producer side (callback lock held).
    void serviceRequests();
    void serviceAtChunkBoundary();
    // Hands over a control message that sendControl left for the audio thread.
    void serviceControl();
    bool isGuiWaiting() const noexcept { return guiWaitingFlag.load (std::memory_order_acquire); }

    static juce::var toVarArray (const std::vector<double>& values);

    // How long the message thread waits for the audio thread before serving itself.
    struct Waits
    {
        int chunkBoundaryMs = 10;
        int servicedMs = 1000;
    };
    void setWaits (Waits w) noexcept { waits = w; }

private:
    bool anyRequested() const noexcept;
    void publishCaptured();

    Waits waits;
};
