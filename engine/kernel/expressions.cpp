// The expression compiler.
#include "kernel/expressions.h"

namespace quorin {

expression_unit_type Expressions;

void InitExpressions() {
    Expressions = expression_unit_type{};
}

}  // namespace quorin
