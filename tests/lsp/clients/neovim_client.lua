-- Drives `tessaly lsp` from Neovim's own client, headless. The environment says what to do:
-- TESSALY (the program), LSP_ROOT (the workspace), LSP_LIB (the library path), LSP_PROJECT (the
-- project, or empty), LSP_FILE (the file
-- to open), LSP_MODE ("codeaction", "rename" or "completion"), LSP_ARG (the action's title, the
-- new path, or the text the completion stands after), LSP_OUT (where the results go).
local env = function(name) return os.getenv(name) or "" end
local out = assert(io.open(env("LSP_OUT"), "w"))
local function finish(status)
  out:close()
  vim.cmd((status == 0 and "qall!" or "cquit!"))
end

local ready = false
local client_id = vim.lsp.start_client({
  cmd = { env("TESSALY"), "lsp" },
  root_dir = env("LSP_ROOT"),
  init_options = {
    libraryPath = env("LSP_LIB"),
    project = env("LSP_PROJECT") ~= "" and env("LSP_PROJECT") or nil,
  },
  handlers = {
    -- The server says so once its identifier index has been read.
    ["window/logMessage"] = function() ready = true end,
  },
})
vim.cmd("edit " .. vim.fn.fnameescape(env("LSP_FILE")))
vim.lsp.buf_attach_client(0, client_id)
if not vim.wait(30000, function() return ready end, 10) then
  out:write("the server did not get ready\n")
  return finish(1)
end
local client = vim.lsp.get_client_by_id(client_id)
local uri = vim.uri_from_bufnr(0)

-- The 0-based line and UTF-16 column just after the first occurrence of `text`.
local function after(text)
  for i, line in ipairs(vim.api.nvim_buf_get_lines(0, 0, -1, false)) do
    local s, e = line:find(text, 1, true)
    if s then return i - 1, e end
  end
end

local mode = env("LSP_MODE")
if mode == "codeaction" then
  local line, col = after("TStringList")
  local pos = { line = line, character = col - 2 }
  local answer = client.request_sync("textDocument/codeAction", {
    textDocument = { uri = uri },
    range = { start = pos, ["end"] = pos },
    context = { diagnostics = {} },
  }, 10000, 0)
  for _, action in ipairs(answer and answer.result or {}) do
    out:write(action.title .. "\n")
    if action.title == env("LSP_ARG") then
      vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
    end
  end
  vim.cmd("write")
elseif mode == "rename" then
  local new_uri = vim.uri_from_fname(env("LSP_ARG"))
  local answer = client.request_sync("workspace/willRenameFiles", {
    files = { { oldUri = uri, newUri = new_uri } },
  }, 30000, 0)
  if not answer or answer.err or not answer.result then
    out:write("no edit: " .. vim.inspect(answer) .. "\n")
    return finish(1)
  end
  vim.lsp.util.apply_workspace_edit(answer.result, client.offset_encoding)
  vim.cmd("wall")
  assert(os.rename(env("LSP_FILE"), env("LSP_ARG")))
elseif mode == "completion" then
  local line, col = after(env("LSP_ARG"))
  local answer = client.request_sync("textDocument/completion", {
    textDocument = { uri = uri },
    position = { line = line, character = col },
  }, 10000, 0)
  for _, item in ipairs(answer and answer.result and answer.result.items or {}) do
    out:write(item.label .. "\n")
  end
end
client.stop()
finish(0)
