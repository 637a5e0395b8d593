-- Neovim's own language client against vekc-lsp, on examples/hello.idl:
-- diagnostics as the text is edited, go to definition, hover, and the Vim
-- syntax and file-type files. Run by tests/nvim/run.sh:
--   VEKC_LSP=... VEKC_EXAMPLE=... VEKC_EDITORS=... nvim --headless ... -c 'luafile lsp_test.lua'
-- Prints a line per check; quits with status 1 when one fails.
local server = os.getenv("VEKC_LSP")
local example = os.getenv("VEKC_EXAMPLE")
local editors = os.getenv("VEKC_EDITORS")
local timeout = 20000
local failures = 0

local function check(passed, what, detail)
  io.stdout:write((passed and "ok: " or "FAIL: ") .. what .. (passed and "" or (" (" .. tostring(detail) .. ")")) .. "\n")
  if not passed then failures = failures + 1 end
end

local function finish()
  io.stdout:write(failures == 0 and "all passed\n" or (failures .. " failed\n"))
  vim.cmd(failures == 0 and "qall!" or "cquit!")
end

-- The line (1-based) and byte column (0-based) of `word` in the first line
-- holding `anchor`.
local function find(anchor, word)
  for number, line in ipairs(vim.api.nvim_buf_get_lines(0, 0, -1, false)) do
    local at = line:find(anchor, 1, true)
    if at then return number, line:find(word, at, true) - 1 end
  end
  error("not found: " .. anchor)
end

vim.opt.runtimepath:prepend(editors .. "/vim")
vim.cmd("filetype on")
vim.cmd("syntax on")
vim.cmd("edit " .. vim.fn.fnameescape(example))
check(vim.bo.filetype == "vekcidl", "an .idl file is of the vekcidl file type", vim.bo.filetype)
local function group(line, column)
  return vim.fn.synIDattr(vim.fn.synID(line, column + 1, 1), "name")
end
local interfaceLine = find("interface Hello", "interface")
check(group(interfaceLine, 0) == "vekcidlStructure", "\"interface\" is highlighted as a structure", group(interfaceLine, 0))
local modifierLine, modifierColumn = find("vekDefaultInit: override", "override")
check(group(modifierLine, modifierColumn) == "vekcidlModifier", "a modifier of the implementation section is highlighted",
      group(modifierLine, modifierColumn))

local client = vim.lsp.start_client({
  name = "vekc-lsp",
  cmd = { server },
  root_dir = vim.fn.fnamemodify(example, ":p:h"),
})
check(client ~= nil, "the client starts the server")
vim.lsp.buf_attach_client(0, client)
check(vim.wait(timeout, function()
  local started = vim.lsp.get_client_by_id(client)
  return started ~= nil and started.initialized
end), "the server is initialized")

-- Diagnostics as the text changes, and gone once it is mended.
local methodLine, methodColumn = find("long sayHi(in long times);", "sayHi")
local original = vim.api.nvim_buf_get_lines(0, methodLine - 1, methodLine, false)[1]
vim.api.nvim_buf_set_lines(0, methodLine - 1, methodLine, false, { (original:gsub("in long", "in Lng")) })
check(vim.wait(timeout, function() return #vim.diagnostic.get(0) > 0 end), "a diagnostic comes as the text changes")
local reported = vim.diagnostic.get(0)[1] or {}
check(reported.message == "\"Lng\" is not defined" and reported.lnum == methodLine - 1
      and reported.col == original:find("long times", 1, true) - 1 and reported.severity == vim.diagnostic.severity.ERROR,
      "it names the error at its place", vim.inspect(reported))
vim.api.nvim_buf_set_lines(0, methodLine - 1, methodLine, false, { original })
check(vim.wait(timeout, function() return #vim.diagnostic.get(0) == 0 end), "it goes when the error is mended")

-- Go to definition: from the release order to the method.
local orderLine, orderColumn = find("releaseorder: sayHi", "sayHi")
vim.api.nvim_win_set_cursor(0, { orderLine, orderColumn })
vim.lsp.buf.definition()
check(vim.wait(timeout, function()
  local cursor = vim.api.nvim_win_get_cursor(0)
  return cursor[1] == methodLine and cursor[2] == methodColumn
end), "definition jumps from the release order to the method", vim.inspect(vim.api.nvim_win_get_cursor(0)))

-- Hover: the method's signature and the class that introduces it.
local replies = vim.lsp.buf_request_sync(0, "textDocument/hover", vim.lsp.util.make_position_params(), timeout) or {}
local hover = ((replies[client] or {}).result or {}).contents or {}
check(hover.kind == "markdown" and hover.value:find("long sayHi(in long times)", 1, true)
      and hover.value:find("Introduced by `Hello`", 1, true), "hover shows the signature and the introducing class",
      vim.inspect(hover))

-- Go to definition of an override: the base definitions' method.
vim.api.nvim_win_set_cursor(0, { modifierLine, 8 })
vim.lsp.buf.definition()
check(vim.wait(timeout, function() return vim.api.nvim_buf_get_name(0):find("vekobj%.idl$") ~= nil end),
      "definition of an override opens the base definitions", vim.api.nvim_buf_get_name(0))

vim.lsp.stop_client(client)
vim.wait(timeout, function() return vim.lsp.get_client_by_id(client) == nil end)
finish()
