// PanelFunctions.cpp: the six exported functions of the playlist panel.
#include "Plugin.h"
#include "trace/Trace.h"

extern "C" {

int32_t GetFindData(HANDLE32 /*hPlugin*/, TPluginPanelItem** pPanelItem, int32_t* pItemsNumber,
                    int32_t /*OpMode*/) {
  try {
    TraceLog("", trFunctionEnter, "GetFindData", 128);
    if (pPanelItem != nullptr) *pPanelItem = nullptr;
    if (pItemsNumber != nullptr) *pItemsNumber = 0;
    TraceLog("", trFunctionLeave, "GetFindData", 128);
  } catch (...) {
  }
  return 0;
}

void FreeFindData(HANDLE32 /*hPlugin*/, TPluginPanelItem* /*PanelItem*/,
                  int32_t /*ItemsNumber*/) {
  try {
    TraceLog("", trFunctionEnter, "FreeFindData", 128);
    TraceLog("", trFunctionLeave, "FreeFindData", 128);
  } catch (...) {
  }
}

int32_t Compare(HANDLE32 /*hPlugin*/, const TPluginPanelItem* /*Item1*/,
                const TPluginPanelItem* /*Item2*/, uint32_t /*Mode*/) {
  try {
    TraceLog("", trFunctionEnter, "Compare", 32);
    TraceLog("", trFunctionLeave, "Compare", 32);
  } catch (...) {
  }
  return 0;
}

int32_t ProcessKey(HANDLE32 /*hPlugin*/, int32_t /*Key*/, uint32_t /*ControlState*/) {
  try {
    TraceLog("", trFunctionEnter, "ProcessKey", 64);
    TraceLog("", trFunctionLeave, "ProcessKey", 64);
  } catch (...) {
  }
  return 0;
}

int32_t PutFiles(HANDLE32 /*hPlugin*/, TPluginPanelItem* /*PanelItem*/, int32_t /*ItemsNumber*/,
                 int32_t /*Move*/, int32_t /*OpMode*/) {
  try {
    TraceLog("", trFunctionEnter, "PutFiles", 128);
    TraceLog("", trFunctionLeave, "PutFiles", 128);
  } catch (...) {
  }
  return 0;
}

int32_t DeleteFiles(HANDLE32 /*hPlugin*/, TPluginPanelItem* /*PanelItem*/,
                    int32_t /*ItemsNumber*/, int32_t /*OpMode*/) {
  try {
    TraceLog("", trFunctionEnter, "DeleteFiles", 128);
    TraceLog("", trFunctionLeave, "DeleteFiles", 128);
  } catch (...) {
  }
  return 0;
}

}  // extern "C"
