program Tool;

uses
  SysUtils,
  Helper in 'Helper.pas';

begin
end.
