-- Window: the automated cases of the window and UI suite. Each case reports its own verdict into
-- the module's result log; ELK moves on when the function returns ("async" cases: when the script
-- calls elk.resumeTest).
local URL_HANDLER = 0x01010100
local NOTE_HANDLER = 0x01010200

local function verdict(ok, text)
  elkLog.logStatus(ok and "SUCCESS" or "FAILED", text)
end

local pendingUrl = nil

local cases = {
  { name = "MessageBox", func = function()
      elk.msgInt("Message box from the Lua suite")
      elk.refresh()
      verdict(true, "message box shown")
    end },

  { name = "StatusLine", func = function()
      elk.status("Lua suite: status line")
      print("status line drawn")
      verdict(true, "status line drawn")
    end },

  { name = "HandlerLookup", func = function()
      local elkApplet = elk.getHandler(URL_HANDLER, "elkwin")
      local note = elk.getHandler(NOTE_HANDLER, "TEXT/X-ELK-NOTE")
      local none = elk.getHandler(URL_HANDLER, "no-such-scheme")
      local ok, err = pcall(elk.getHandler, URL_HANDLER, nil)
      elkLog.log(string.format("elkwin -> 0x%08X, note -> 0x%08X", elkApplet or 0, note or 0))
      verdict(type(elkApplet) == "number" and elkApplet ~= 0 and note == elkApplet and none == false
              and not ok and tostring(err):match("Invalid mime type$") ~= nil,
              "handlers found by scheme and by MIME type; unknown and missing types refused")
    end },

  { name = "UrlRoundTrip", type = "async", func = function()
      pendingUrl = "elkwin:window?case=UrlRoundTrip&n=1"
      elk.sendURL(pendingUrl)
    end },

  { name = "LogOptions", func = function()
      elkLog.writeModVersion("window-suite 1.0")
      elkLog.log("a line of the case's own")
      verdict(true, "log lines written")
    end },
}

elk.regHandlers({
  onPostURL = function(url)
    if pendingUrl == nil then return false end
    local expected = pendingUrl
    pendingUrl = nil
    verdict(url == expected, "URL came back: " .. tostring(url))
    elk.resumeTest()
    return true
  end,
})

elk.setTestCaseList(cases)
