-- WindowTester: cases a tester answers. "int" cases end with the tester's verdict; the "async"
-- cases end when the prompt is answered or the key arrives.
local waitingForKey = false
local SELECT = 0xE035

elk.regHandlers({
  onKey = function(key)
    if not waitingForKey then return false end
    waitingForKey = false
    elkLog.logStatus(key == SELECT and "SUCCESS" or "FAILED", string.format("key 0x%04X", key))
    elk.resumeTest()
    return true
  end,
})

elk.setTestCaseList({
  { name = "ReadableMessage", type = "int", func = function()
      elk.msgInt("Is this message readable? Answer Pass or Fail.")
    end },

  { name = "PromptAnswer", type = "async", func = function()
      elk.prompt("Window", "Choose Yes", "Yes:No", function(button)
        elkLog.logStatus(button == 0 and "SUCCESS" or "FAILED", "answered button " .. button)
        elk.resumeTest()
      end)
    end },

  { name = "SelectKey", type = "async", func = function()
      waitingForKey = true
      elk.status("Press SELECT")
    end },
})
