// The request codes of the client link: the byte that opens every request message, named once
// for the client stub that sends it and the engine's request loop and services that serve it.
// Only the names live here; what each request carries is its sender's and its server's.
#pragma once

#include <cstdint>

namespace quorin {

// Each code is named for the client routine that sends it.
enum class RequestCode : std::uint8_t {
    Disconn = 0,
    Execute = 1,
    EnumItem = 2,
    EnumBank = 3,
    EnumList = 4,
    Export = 5,
    Index = 6,
    Matrix = 7,
    Compute = 8,
    Assign = 9,
    Label = 10,
    Model = 11,
    Frequency = 12,
    Period = 13,
    Bank = 14,
    Options = 15,
    Unassigned = 16,  // no request: the engine resets the channel
    Stamp = 17,
    Header = 18,
    PutSeries = 19,
    EqnHeader = 20,
    Download = 21,
    Upload = 22,
    Share = 23,
    Config = 24,
    SystemID = 25,
    FileCheck = 26,
    FileErase = 27,
    FileOpen = 28,
    FileClose = 29,
    FileRead = 30,
    FileWrite = 31,
    GetBatch = 32,  // opens a batch of data requests (SrvGetBegin ... SrvGetEnd)
    QueryFreqPeriod = 33,
    SetFreqPeriod = 34,
    SignalSetup = 35,  // the interrupt channel, inside the connect and attach routines
    // The engine folds every code above the last request into this one and resets the channel.
    Unknown = 36,
    Invalid = 254,  // sent by SrvInvalid on purpose, to see the channel reset
};

// The sub-requests that follow a GetBatch code inside the same message.
enum class BatchRequest : std::uint8_t {
    Compute = 1,  // one compute item
    Satisfy = 4,  // closes the batch and asks for the results
};

// The byte that travels for a code.
constexpr std::uint8_t CodeByte(RequestCode code) {
    return static_cast<std::uint8_t>(code);
}
constexpr std::uint8_t CodeByte(BatchRequest code) {
    return static_cast<std::uint8_t>(code);
}

}  // namespace quorin
