---@meta lpeg
-- Written by hand: the "lpeg" native module (LPeg 1.0).
-- `lumora-shell lua-api --check` compares the functions declared here with the module's.

---A pattern; its operators build new ones (`p1 * p2` sequence, `p1 + p2` choice, `p^n`
---repetition, `-p` negation, `p1 - p2` difference, `p / x` capture, `#p` and-predicate) and
---the module's functions are its methods (`p:match(s)`).
---@class lpeg.Pattern : lpeg
---@operator add(lpeg.Pattern|string|integer|boolean|table|function): lpeg.Pattern
---@operator mul(lpeg.Pattern|string|integer|boolean|table|function): lpeg.Pattern
---@operator sub(lpeg.Pattern|string|integer|boolean|table|function): lpeg.Pattern
---@operator pow(integer): lpeg.Pattern
---@operator div(string|integer|table|function): lpeg.Pattern
---@operator unm: lpeg.Pattern
---@operator len: lpeg.Pattern

---Anything lpeg.P turns into a pattern.
---@alias lpeg.Patternish lpeg.Pattern|string|integer|boolean|table|function

---Parsing expression grammars for Lua (LPeg).
---@class lpeg
local lpeg = {}

---Matches a pattern against a subject from position init; the captures, or the position after the match; nil when it fails.
---@param pattern lpeg.Patternish
---@param subject string
---@param init? integer
---@param ... any extra arguments for lpeg.Carg
---@return any ...
function lpeg.match(pattern, subject, init, ...) end

---"pattern" for a pattern, nil for anything else.
---@param value any
---@return "pattern"|nil
function lpeg.type(value) end

---The version of LPeg.
---@return string
function lpeg.version() end

---Sets the size of the backtrack stack.
---@param max integer
function lpeg.setmaxstack(max) end

---A table of patterns of the current locale's character classes (alpha, digit, ...), into t if given.
---@param t? table
---@return table<string, lpeg.Pattern>
function lpeg.locale(t) end

---A pattern from a value: a string matches itself, n >= 0 any n characters, -n fewer than n,
---a boolean always or never, a table a grammar, a function a match-time test.
---@param value lpeg.Patternish
---@return lpeg.Pattern
function lpeg.P(value) end

---Matches a pattern behind the current position (of fixed length).
---@param pattern lpeg.Patternish
---@return lpeg.Pattern
function lpeg.B(pattern) end

---Any character in the ranges given as two-character strings ("az", "09").
---@param ... string
---@return lpeg.Pattern
function lpeg.R(...) end

---Any character of the set.
---@param set string
---@return lpeg.Pattern
function lpeg.S(set) end

---A non-terminal of a grammar.
---@param name string|integer
---@return lpeg.Pattern
function lpeg.V(name) end

---Captures the matched substring (and the pattern's captures).
---@param pattern lpeg.Patternish
---@return lpeg.Pattern
function lpeg.C(pattern) end

---Captures the n-th extra argument of lpeg.match.
---@param n integer
---@return lpeg.Pattern
function lpeg.Carg(n) end

---Captures the values of the last group capture named name.
---@param name any
---@return lpeg.Pattern
function lpeg.Cb(name) end

---Captures the given values.
---@param ... any
---@return lpeg.Pattern
function lpeg.Cc(...) end

---Folds the captures of a pattern with f.
---@param pattern lpeg.Patternish
---@param f fun(acc: any, ...: any): any
---@return lpeg.Pattern
function lpeg.Cf(pattern, f) end

---Groups the captures of a pattern (under a name, for lpeg.Cb and table captures).
---@param pattern lpeg.Patternish
---@param name? any
---@return lpeg.Pattern
function lpeg.Cg(pattern, name) end

---A match-time capture: f(subject, position, captures...) decides.
---@param pattern lpeg.Patternish
---@param f fun(subject: string, position: integer, ...: any): any
---@return lpeg.Pattern
function lpeg.Cmt(pattern, f) end

---Captures the current position.
---@return lpeg.Pattern
function lpeg.Cp() end

---Captures the matched substring with nested captures substituted.
---@param pattern lpeg.Patternish
---@return lpeg.Pattern
function lpeg.Cs(pattern) end

---Captures a table of the pattern's captures (named groups as keys).
---@param pattern lpeg.Patternish
---@return lpeg.Pattern
function lpeg.Ct(pattern) end

---Prints the compiled code of a pattern (debugging).
---@param pattern lpeg.Patternish
function lpeg.pcode(pattern) end

---Prints the tree of a pattern (debugging).
---@param pattern lpeg.Patternish
function lpeg.ptree(pattern) end

return lpeg
