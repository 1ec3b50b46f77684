// CQAppLogicBase: the layer between the logic base and the product logic
// base. It adds neither fields nor operations; the product's application
// logics derive from it through CQToviLogicBase.
#ifndef TOVI_COMMON_APP_LOGIC_BASE_H_
#define TOVI_COMMON_APP_LOGIC_BASE_H_

#include "framework/logic_base.h"

class CQAppLogicBase : public CQLogicBase {
 public:
  explicit CQAppLogicBase(CQSystem* system) : CQLogicBase(system) {}
};

#endif  // TOVI_COMMON_APP_LOGIC_BASE_H_
