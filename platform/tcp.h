// TCP client and server on POSIX sockets.
//
// Callbacks run on the user-interface thread only: inside ProcessTCPEvents,
// and from the user-interface event loop when a socket becomes readable
// between transactions (the UI layer watches the sockets, platform/hooks.h).
// Time-outs are in milliseconds of program time (platform/clock.h);
// 0 means the layer's default (5 s for connect and write, no wait for read).
#pragma once

#include <string>

enum {
  TCP_CONNECT = 1,
  TCP_DISCONNECT = 2,
  TCP_DATAREADY = 3,
};

enum {
  kTCPNoError = 0,
  kTCPUnableToRegisterService = -1,
  kTCPUnableToEstablishConnection = -2,
  kTCPExistingServer = -3,
  kTCPFailedToConnect = -4,
  kTCPServerNotRegistered = -5,
  kTCPTooManyConnections = -6,
  kTCPConnectionClosed = -7,
  kTCPInvalidParameter = -11,
  kTCPTimeOutErr = -12,
  kTCPHostAddressNotFound = -13,
  kTCPInvalidConversationHandle = -14,
  kTCPWriteFailed = -15,
  kTCPReadFailed = -16,
};

// handle: the conversation; event: TCP_CONNECT, TCP_DISCONNECT or TCP_DATAREADY;
// error: 0 or a negative code; callbackData: as given at registration.
using tcpFuncPtr = int (*)(unsigned int handle, int event, int error, void* callbackData);

int ConnectToTCPServer(unsigned int* handle, unsigned int portNumber, const char* serverHostName,
                       tcpFuncPtr callback, void* callbackData, unsigned int timeOutMs);
int DisconnectFromTCPServer(unsigned int handle);
int ClientTCPWrite(unsigned int handle, const void* data, unsigned int size, unsigned int timeOutMs);
int ClientTCPRead(unsigned int handle, void* buffer, unsigned int size, unsigned int timeOutMs);

// Binds to every local address of the port (or only `bindAddress` when given).
// Returns 0; portNumber 0 takes a free port and returns its number (> 0).
int RegisterTCPServer(unsigned int portNumber, tcpFuncPtr callback, void* callbackData,
                      const char* bindAddress = nullptr);
int UnregisterTCPServer(unsigned int portNumber);
int ServerTCPRead(unsigned int handle, void* buffer, unsigned int size, unsigned int timeOutMs);
int ServerTCPWrite(unsigned int handle, const void* data, unsigned int size, unsigned int timeOutMs);
int DisconnectTCPClient(unsigned int handle);

// Runs the pending TCP callbacks (connects, disconnects, data ready) now, on
// the calling thread; nothing of the user interface runs.
int ProcessTCPEvents();

const char* GetTCPSystemErrorString();
const char* GetTCPErrorString(int code);
