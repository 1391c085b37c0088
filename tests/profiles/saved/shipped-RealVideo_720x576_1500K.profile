<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>RealVideo 720x576 1500K</label>
  <category type="1">
   <id>General</id>
   <label>General</label>
   <help>Output file settings</help>
   <preset type="1"/>
   <string type="0">
    <id>G_Ext</id>
    <label>Extension</label>
    <help>Extension of the converted files</help>
    <default>.rm</default>
    <value>.rm</value>
   </string>
   <combobox type="1">
    <id>G_FileBitrate</id>
    <label>Bit Rate (kbps)</label>
    <help>Average bit rate of the whole file (video and audio) in kilobits per second</help>
    <default>1500</default>
    <value>8=8|32=32|64=64|128=128|192=192|256=256|384=384|512=512|768=768|1000=1000|1500=1500|2500=2500|4000=4000</value>
   </combobox>
   <string type="2">
    <id>G_FileMaxBitrate</id>
    <label>Maximum Bit Rate (kbps)</label>
    <help>Peak bit rate in kilobits per second; empty lets the encoder use four times the average</help>
    <default></default>
    <value></value>
   </string>
  </category>
  <category type="2">
   <id>Metadata</id>
   <label>Metadata</label>
   <help>Texts stored in the RealMedia file</help>
   <string type="2">
    <id>G_FileTitle</id>
    <label>Title</label>
    <help>Title stored in the file</help>
    <default></default>
    <value></value>
   </string>
   <string type="2">
    <id>G_FileAuthor</id>
    <label>Author</label>
    <help>Author stored in the file</help>
    <default></default>
    <value></value>
   </string>
   <string type="2">
    <id>G_FileCopyright</id>
    <label>Copyright</label>
    <help>Copyright notice stored in the file</help>
    <default></default>
    <value></value>
   </string>
   <string type="2">
    <id>G_FileKeywords</id>
    <label>Keywords</label>
    <help>Keywords stored in the file</help>
    <default></default>
    <value></value>
   </string>
   <string type="2">
    <id>G_FileComment</id>
    <label>Description</label>
    <help>Description stored in the file</help>
    <default></default>
    <value></value>
   </string>
  </category>
  <category type="1">
   <id>Video</id>
   <label>Video</label>
   <help>Video stream settings</help>
   <checkbox type="1">
    <id>V_Enable</id>
    <label>Enable Video</label>
    <help>Write a video stream</help>
    <default>True</default>
    <value>True</value>
   </checkbox>
   <combobox type="2">
    <id>V_Codec</id>
    <label>Codec</label>
    <help>rv20 for RealVideo 2.0, rv10 for RealVideo 1.0 (plays in the oldest players)</help>
    <default>rv20</default>
    <value>rv20=0|rv10=1</value>
   </combobox>
   <parent type="1">
    <id>FrameSize</id>
    <label>Frame Size</label>
    <help>Size of the output picture</help>
    <choice type="1">
     <id>V_FrameSize_Preset</id>
     <label>Preset</label>
     <help>A standard frame size, or Custom to type one</help>
     <default>3</default>
     <value>Original size=0|Custom=1|QCIF 176x144=11|QVGA 320x240=15|VGA 640x480=16|NTSC 720x480=2|PAL 720x576=3|HD 1280x720=36|Full HD 1920x1080=37</value>
    </choice>
    <int type="1">
     <id>V_FrameSize_Width</id>
     <label>Width</label>
     <help>Output width in pixels (even)</help>
     <default>720</default>
     <value>720</value>
    </int>
    <int type="1">
     <id>V_FrameSize_Height</id>
     <label>Height</label>
     <help>Output height in pixels (even)</help>
     <default>576</default>
     <value>576</value>
    </int>
    <checkbox type="2">
     <id>V_FrameSize_KeepAspect</id>
     <label>Keep Aspect Ratio</label>
     <help>Pad the picture instead of stretching it</help>
     <default>True</default>
     <value>True</value>
    </checkbox>
    <color type="2">
     <id>V_PadColor</id>
     <label>Pad Colour</label>
     <help>Colour of the bars around a padded picture</help>
     <default>(0,0,0)</default>
     <value>(0,0,0)</value>
    </color>
   </parent>
   <combobox type="1">
    <id>V_FrameRate</id>
    <label>Frame Rate</label>
    <help>Frames per second of the output</help>
    <default>25</default>
    <value>10=0|12.5=0|15=0|23.976=0|25=0|29.97=0|30=0</value>
   </combobox>
   <choice type="2">
    <id>encodingType</id>
    <label>Encoding Type</label>
    <help>Variable bit rate gives steadier quality, constant bit rate a steadier stream</help>
    <default>0</default>
    <value>Variable Bit Rate=0|Constant Bit Rate=1</value>
   </choice>
   <choice type="2">
    <id>encodingComplexity_v</id>
    <label>Encoding Complexity</label>
    <help>Higher complexity gives better pictures and takes longer</help>
    <default>2</default>
    <value>Low=0|Medium=1|High=2</value>
   </choice>
   <int type="2">
    <id>quality</id>
    <label>Quality</label>
    <help>Picture quality against smoothness, 0 to 100</help>
    <default>90</default>
    <value>90</value>
   </int>
   <combobox type="2">
    <id>maxKeyFrameInterval</id>
    <label>Maximum Key Frame Interval (s)</label>
    <help>Longest time between two key frames in seconds</help>
    <default>10</default>
    <value>2=0|5=0|10=0|20=0</value>
   </combobox>
   <combobox type="2">
    <id>maxStartupLatency</id>
    <label>Maximum Startup Latency (s)</label>
    <help>Longest time a player buffers before it starts, in seconds</help>
    <default>4</default>
    <value>2=0|4=0|8=0</value>
   </combobox>
   <checkbox type="2">
    <id>enableLossProtection</id>
    <label>Loss Protection</label>
    <help>Add redundancy for streaming over lossy networks</help>
    <default>False</default>
    <value>False</value>
   </checkbox>
  </category>
  <category type="1">
   <id>Audio</id>
   <label>Audio</label>
   <help>Audio stream settings</help>
   <checkbox type="1">
    <id>A_Enable</id>
    <label>Enable Audio</label>
    <help>Write an audio stream</help>
    <default>True</default>
    <value>True</value>
   </checkbox>
   <combobox type="2">
    <id>A_Codec</id>
    <label>Codec</label>
    <help>cook for music and speech at any bit rate; ra_144 for 8 kHz mono speech at the lowest bit rates</help>
    <default>cook</default>
    <value>cook=0|ra_144=1</value>
   </combobox>
   <choice type="1">
    <id>A_SampleRate</id>
    <label>Sample Rate</label>
    <help>Samples per second of the output</help>
    <default>5</default>
    <value>8000=0|11025=1|22050=2|32000=3|44100=4|48000=5</value>
   </choice>
   <choice type="1">
    <id>A_Channels</id>
    <label>Channels</label>
    <help>Mono or stereo output</help>
    <default>2</default>
    <value>Mono=1|Stereo=2</value>
   </choice>
   <int type="2">
    <id>A_Volume</id>
    <label>Volume</label>
    <help>Volume from 0 to 20; 10 leaves it unchanged</help>
    <default>10</default>
    <value>10</value>
   </int>
   <int type="2">
    <id>codecFlavor</id>
    <label>Codec Flavor</label>
    <help>Flavor number of the RealAudio codec</help>
    <default>14</default>
    <value>14</value>
   </int>
   <choice type="2">
    <id>encodingComplexity_a</id>
    <label>Encoding Complexity</label>
    <help>Higher complexity gives better sound and takes longer</help>
    <default>2</default>
    <value>Low=0|Medium=1|High=2</value>
   </choice>
   <choice type="2">
    <id>presentationType</id>
    <label>Presentation</label>
    <help>Audio only lets the encoder give the sound the whole bit rate</help>
    <default>0</default>
    <value>Audio and Video=0|Audio Only=1</value>
   </choice>
   <choice type="2">
    <id>audioMode</id>
    <label>Content</label>
    <help>Voice suits speech, Music everything else</help>
    <default>0</default>
    <value>Music=0|Voice=1</value>
   </choice>
  </category>
 </page>
</profile>
