#include "framework/logic_base.h"

#include "core/exception.h"

CQSystem* CQLogicBase::GetSystem() {
  if (system_ == nullptr) ThrowError(7);
  return system_;
}
