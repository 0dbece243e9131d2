-- Clip audio and event audio on the packed sample content, as the game scripts use them.
local function wait(seconds)
  local t = Time.realtimeSinceStartup + seconds
  while Time.realtimeSinceStartup < t do end
end

-- Event audio: the sample's bank "ui" from the in-app area.
local mgr = SceneObject('AudioMgr'):AddComponent(Lumora.AudioMgr)
assert(Lumora.AudioMgr.GetInstance() == mgr and AudioMgr.GetInstance() == mgr)
mgr:LoadBank('ui', false)
mgr:LoadBank('missing', true)  -- logged, nothing else
local ext = mgr.AudioExtend
assert(ext == mgr.AudioExtend and ext.MusicVolume == 1)

local music = mgr:PlayMusic('event:/Music/Main')
local again = mgr:PlayMusic('event:/Music/Main')
assert(again > music and ext.MusicFmod.Uuid == again and not ext.MusicFmod:IsFree(), 'music plays with a new id')
mgr:StopMusic(music)
assert(not ext.MusicFmod:IsFree(), 'an old music id stops nothing')
mgr:StopMusic('event:/Music/Main')  -- by name: no effect
assert(not ext.MusicFmod:IsFree())

local tap = mgr:PlaySound('event:/UI/Tap')
assert(tap > again)
mgr:SetSoundVolume(0.5)
mgr:SetMusicVolume(0, 0.25)
mgr:SetParameter('soundVolume', 2)
mgr:PlayVoice(2) mgr:PlayVoice('event:/UI/Tap') mgr:SetCurrentLanguage('en') mgr:UnloadBank('ui')

-- Unknown events play nothing but still get ids.
local none = mgr:PlaySound('event:/Nothing')
assert(none > tap)
assert(ext:GetOrCreateFreeFmodBehaviour().Uuid == none, 'the newest free player is reused first')

mgr:AudioSuspend()
mgr:AudioResume()
mgr:StopMusic(again)
assert(ext.MusicFmod:IsFree(), 'the current music id stops the music')

-- Clip audio: the sample's Audio/click.wav.
local am = SceneObject('AudioManager'):AddComponent(AudioManager)
assert(AudioManager.getInstance() == am)
local ok, err = pcall(am.PlayClip, am, 'Audio/click.wav')
assert(not ok and err:find('Audio/click.wav'), 'an uncached clip needs the game root: ' .. tostring(err))
am:PlayClipRepeat('Audio/click.wav', 5, false, true, 0)  -- skipped silently without the root

local src = SceneObject('mine'):AddComponent(AudioSource)
am:LoadSound('Audio/click.wav', src, false, 1, false, 0, true)
assert(src.clip and src.clip.name == 'click' and src.isPlaying, 'preloaded and played on the script\'s source')
am.SoundVolume = 1.5
assert(am.SoundVolume == 1)
am:PlayClip('Audio/click.wav', 5, false, 0)
am:PlayClip('Audio/click.wav', 5, false, 0)

local frames = 0
function OnUpdate()
  frames = frames + 1
  if frames == 1 then
    wait(src.clip.length + 0.05)
  elseif frames == 2 then
    assert(not src.isPlaying, 'the clip ran out')
    am:StopSound('Audio/click.wav')
    Application.Quit(0)
  end
end
