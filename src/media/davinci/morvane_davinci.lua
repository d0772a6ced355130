-- Morvane: transcribe the current timeline on this computer.
-- Renders the timeline's audio, hands it to Morvane through its inbox folder, waits for the
-- transcript and adds a new timeline with the edit and a subtitle track.
-- The three paths below are filled in by Morvane when it installs this script.

local LANG = "ru"

local DATA_DIR = [==[__MORVANE_DATA__]==]
local APP_PATH = [==[__MORVANE_APP__]==]
local OUT_DIR = [==[__MORVANE_OUT__]==]

local TEXTS = {
  ru = {
    no_project = "Откройте проект и таймлайн.",
    rendering = "Готовлю звук таймлайна…",
    render_failed = "Не удалось вывести звук таймлайна.",
    waiting = "Morvane расшифровывает…",
    failed = "Morvane не смог расшифровать: ",
    timeout = "Morvane не ответил. Он запущен?",
    done = "Готово: новый таймлайн с субтитрами.",
  },
  en = {
    no_project = "Open a project and a timeline.",
    rendering = "Preparing the timeline's audio…",
    render_failed = "Could not render the timeline's audio.",
    waiting = "Morvane is transcribing…",
    failed = "Morvane could not transcribe: ",
    timeout = "Morvane did not answer. Is it running?",
    done = "Done: a new timeline with subtitles.",
  },
}
local T = TEXTS[LANG] or TEXTS.en

local SEP = package.config:sub(1, 1)

local function join(a, b)
  if a:sub(-1) == SEP then return a .. b end
  return a .. SEP .. b
end

local function say(text)
  print("[Morvane] " .. text)
end

local function json_string(s)
  local escaped = s:gsub('[%c"\\]', function(c)
    if c == '"' then return '\\"' end
    if c == "\\" then return "\\\\" end
    return string.format("\\u%04x", c:byte())
  end)
  return '"' .. escaped .. '"'
end

local function read_file(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local text = f:read("a")
  f:close()
  return text
end

-- Writes through a temporary name, so Morvane never reads half a request.
local function write_whole(path, text)
  local tmp = path .. ".tmp"
  local f = io.open(tmp, "wb")
  if not f then return false end
  f:write(text)
  f:close()
  return os.rename(tmp, path)
end

local function sleep(seconds)
  local t = os.clock() + seconds
  while os.clock() < t do end
end

-- The entry of the queue file for our audio: its stage, its error and the subtitle path.
local function queue_entry(queue_text, audio_path)
  if not queue_text then return nil end
  local key = json_string(audio_path)
  local at = queue_text:find('"path":' .. key, 1, true)
  if not at then return nil end
  local first = queue_text:sub(1, at):match(".*()%{")
  local last = queue_text:find("}", at, true)
  local entry = queue_text:sub(first or 1, last or #queue_text)
  return {
    stage = entry:match('"stage":"([^"]*)"'),
    error = entry:match('"error":"([^"]*)"'),
    srt = entry:match('"srt":"([^"]*)"'),
  }
end

local function render_audio(project, timeline, name)
  project:SetCurrentRenderMode(1)
  project:LoadRenderPreset("Audio Only")
  project:SetRenderSettings({
    TargetDir = OUT_DIR,
    CustomName = name,
    ExportVideo = false,
    ExportAudio = true,
  })
  local job = project:AddRenderJob()
  if not job then return nil end
  project:StartRendering(job)
  while project:IsRenderingInProgress() do sleep(1) end
  for _, entry in ipairs(project:GetRenderJobList() or {}) do
    if entry.JobId == job then
      return join(entry.TargetDir or OUT_DIR, entry.OutputFilename or (name .. ".wav"))
    end
  end
  return nil
end

local function main()
  local resolve = Resolve and Resolve() or nil
  local project = resolve and resolve:GetProjectManager():GetCurrentProject() or nil
  local timeline = project and project:GetCurrentTimeline() or nil
  if not timeline then
    say(T.no_project)
    return
  end
  say(T.rendering)
  local name = "morvane-" .. os.time()
  local audio = render_audio(project, timeline, name)
  if not audio then
    say(T.render_failed)
    return
  end
  local request = '{"paths":[' .. json_string(audio) .. "]}"
  write_whole(join(join(DATA_DIR, "inbox"), name .. ".json"), request)
  say(T.waiting)
  local queue_path = join(DATA_DIR, "file-queue.json")
  for _ = 1, 60 * 60 * 3 do
    local entry = queue_entry(read_file(queue_path), audio)
    if entry and entry.stage == "done" and entry.srt then
      local pool = project:GetMediaPool()
      local items = pool:ImportMedia({audio, entry.srt})
      local copy = pool:CreateTimelineFromClips(timeline:GetName() .. " Morvane", items or {})
      if copy and copy.ImportIntoTimeline then copy:ImportIntoTimeline(entry.srt, {}) end
      say(T.done)
      return
    elseif entry and (entry.stage == "failed" or entry.stage == "cancelled") then
      say(T.failed .. (entry.error or entry.stage))
      return
    end
    sleep(1)
  end
  say(T.timeout .. " " .. APP_PATH)
end

main()
