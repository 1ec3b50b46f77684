// CQLogicBase: the base of every logic object of the system.
#ifndef TOVI_FRAMEWORK_LOGIC_BASE_H_
#define TOVI_FRAMEWORK_LOGIC_BASE_H_

class CQSystem;

class CQLogicBase {
 public:
  explicit CQLogicBase(CQSystem* system) : system_(system) {}
  CQLogicBase(const CQLogicBase&) = delete;
  CQLogicBase& operator=(const CQLogicBase&) = delete;
  virtual ~CQLogicBase() = default;

  // The system object; error 7 when there is none.
  virtual CQSystem* GetSystem();

 private:
  CQSystem* system_;
};

#endif  // TOVI_FRAMEWORK_LOGIC_BASE_H_
